-- Fannkuch: every permutation of 0 .. n-1 in the order of the counting
-- method; prints checksum * 100 + the most flips, of the last round.
local function fannkuch(n)
    local perm, perm1, count = {}, {}, {}
    local checksum, permutation, most, r = 0, 0, 0, n
    for i = 0, n - 1 do perm1[i] = i end
    while true do
        while r ~= 1 do
            count[r - 1] = r
            r = r - 1
        end
        for i = 0, n - 1 do perm[i] = perm1[i] end
        local flips = 0
        local k = perm[0]
        while k ~= 0 do
            local i, j = 0, k
            while i < j do
                perm[i], perm[j] = perm[j], perm[i]
                i, j = i + 1, j - 1
            end
            flips = flips + 1
            k = perm[0]
        end
        if flips > most then most = flips end
        if permutation % 2 == 0 then checksum = checksum + flips else checksum = checksum - flips end
        while true do
            if r == n then return checksum * 100 + most end
            local first = perm1[0]
            for i = 0, r - 1 do perm1[i] = perm1[i + 1] end
            perm1[r] = first
            count[r] = count[r] - 1
            if count[r] > 0 then break end
            r = r + 1
        end
        permutation = permutation + 1
    end
end

local n = tonumber(arg[1]) or 10
local rounds = tonumber(arg[2]) or 2
local result = 0
for _ = 1, rounds do result = fannkuch(n) end
print(string.format("%d", result))
