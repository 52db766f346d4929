-- Word count: n bytes of text from a Park-Miller generator (seed 42; each
-- number mod 32: a letter below 26, a space below 30, else a newline),
-- scanned byte by byte for the given passes; prints lines and words.
local n = tonumber(arg[1]) or 1000000
local passes = tonumber(arg[2]) or 300

local text, x = {}, 42
for i = 0, n - 1 do
    x = x * 16807 % 2147483647
    local c = x % 32
    if c < 26 then text[i] = 97 + c elseif c < 30 then text[i] = 32 else text[i] = 10 end
end

local lines, words = 0, 0
for _ = 1, passes do
    local in_word = false
    for i = 0, n - 1 do
        local c = text[i]
        if c == 10 then
            lines = lines + 1
            in_word = false
        elseif c == 32 then
            in_word = false
        elseif not in_word then
            in_word = true
            words = words + 1
        end
    end
end
print(string.format("%d %d", lines, words))
