-- Byte-array sieve of Eratosthenes below `limit` (at most 1000000),
-- repeated; prints the number of primes found over all passes.
local passes = tonumber(arg[1]) or 40
local limit = tonumber(arg[2]) or 1000000
local flags = {}
local count = 0
for _ = 1, passes do
    for i = 0, limit - 1 do flags[i] = 0 end
    for i = 2, limit - 1 do
        if flags[i] == 0 then
            count = count + 1
            for j = i * i, limit - 1, i do flags[j] = 1 end
        end
    end
end
print(string.format("%d", count))
