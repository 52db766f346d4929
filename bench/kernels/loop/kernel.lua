-- Tight integer loop: s = (s + i) mod 2^28 for i = 0 .. n-1.
local n = tonumber(arg[1]) or 250000000
local s = 0
for i = 0, n - 1 do s = (s + i) % 268435456 end
print(string.format("%d", s))
