-- CRC-32 (reflected, polynomial 0xEDB88320), table-driven, over n bytes of
-- a Park-Miller generator (seed 42, mod 256), passed over the given number
-- of times; prints the CRC. LuaJIT has no integer operators: it uses its
-- bit library (32-bit signed results); Lua 5.4 runs the same loop with its
-- own operators, compiled from text so that LuaJIT never parses them.
local n = tonumber(arg[1]) or 1000000
local passes = tonumber(arg[2]) or 200

local buffer, x = {}, 42
for i = 0, n - 1 do
    x = x * 16807 % 2147483647
    buffer[i] = x % 256
end

local crc
if bit then
    local band, bxor, rshift = bit.band, bit.bxor, bit.rshift
    local table = {}
    for i = 0, 255 do
        local c = i
        for _ = 1, 8 do
            if band(c, 1) ~= 0 then c = bxor(0xEDB88320, rshift(c, 1)) else c = rshift(c, 1) end
        end
        table[i] = c
    end
    crc = -1
    for _ = 1, passes do
        for i = 0, n - 1 do crc = bxor(table[band(bxor(crc, buffer[i]), 0xFF)], rshift(crc, 8)) end
    end
    crc = bxor(crc, -1)
    if crc < 0 then crc = crc + 4294967296 end
else
    crc = load([[
        local n, passes, buffer = ...
        local table = {}
        for i = 0, 255 do
            local c = i
            for _ = 1, 8 do
                if c & 1 ~= 0 then c = 0xEDB88320 ~ (c >> 1) else c = c >> 1 end
            end
            table[i] = c
        end
        local crc = 0xFFFFFFFF
        for _ = 1, passes do
            for i = 0, n - 1 do crc = table[(crc ~ buffer[i]) & 0xFF] ~ (crc >> 8) end
        end
        return crc ~ 0xFFFFFFFF
    ]])(n, passes, buffer)
end
print(string.format("%d", crc))
