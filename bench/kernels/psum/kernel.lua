-- Sum of an array of 200000 values a[i] = 7i mod 1000, split into `cpus`
-- equal slices, each summed `passes` times. Lua has no threads: the slices
-- are summed one after the other.
local SIZE = 200000
local cpus = tonumber(arg[1]) or 4
local passes = tonumber(arg[2]) or 1000
local a = {}
for i = 0, SIZE - 1 do a[i + 1] = i * 7 % 1000 end
local total = 0
for w = 0, cpus - 1 do
    local lo = math.floor(w * SIZE / cpus)
    local hi = math.floor((w + 1) * SIZE / cpus)
    local s = 0
    for _ = 1, passes do
        for i = lo + 1, hi do s = s + a[i] end
    end
    total = total + s
end
print(string.format("%d", total))
