-- Quicksort: n integers of a Park-Miller generator (seed 42), recursive
-- quicksort (middle pivot, Hoare partition; recursion on the smaller part),
-- repeated for the given rounds; prints sum of a[i] * (i mod 1000) mod
-- 1000000007 of the last.
local floor = math.floor

local function sort(a, lo, hi)
    while lo < hi do
        local p = a[lo + floor((hi - lo) / 2)]
        local i, j = lo, hi
        while i <= j do
            while a[i] < p do i = i + 1 end
            while a[j] > p do j = j - 1 end
            if i <= j then
                a[i], a[j] = a[j], a[i]
                i, j = i + 1, j - 1
            end
        end
        if j - lo < hi - i then
            sort(a, lo, j)
            lo = i
        else
            sort(a, i, hi)
            hi = j
        end
    end
end

local n = tonumber(arg[1]) or 2000000
local rounds = tonumber(arg[2]) or 3
local a, x, sum = {}, 42, 0
for _ = 1, rounds do
    for i = 0, n - 1 do
        x = x * 16807 % 2147483647
        a[i] = x
    end
    sort(a, 0, n - 1)
    sum = 0
    for i = 0, n - 1 do sum = (sum + a[i] * (i % 1000)) % 1000000007 end
end
print(string.format("%d", sum))
