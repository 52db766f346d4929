-- Byte-array sieve of Eratosthenes below 1000000, repeated; prints the
-- number of primes found over all passes.
local LIMIT = 1000000
local passes = tonumber(arg[1]) or 20
local flags = {}
local count = 0
for _ = 1, passes do
    for i = 0, LIMIT - 1 do flags[i] = 0 end
    for i = 2, LIMIT - 1 do
        if flags[i] == 0 then
            count = count + 1
            for j = i * i, LIMIT - 1, i do flags[j] = 1 end
        end
    end
end
print(string.format("%d", count))
