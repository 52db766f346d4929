-- Integer matrix multiply C = A x B of n x n matrices, with
-- A[i][j] = (i*i + j) mod 17 - 8 and B[i][j] = (i + j*j) mod 13 - 6; prints
-- the sum of C[i][j] * (i + 2j + 1). Matrices are flat arrays from index 1.
local n = tonumber(arg[1]) or 450
local a, b, c = {}, {}, {}
for i = 0, n - 1 do
    for j = 0, n - 1 do
        a[i * n + j + 1] = (i * i + j) % 17 - 8
        b[i * n + j + 1] = (i + j * j) % 13 - 6
    end
end
local check = 0
for i = 0, n - 1 do
    local row = i * n
    for j = 0, n - 1 do
        local s = 0
        local kb = j + 1
        for k = row + 1, row + n do
            s = s + a[k] * b[kb]
            kb = kb + n
        end
        c[row + j + 1] = s
        check = check + s * (i + 2 * j + 1)
    end
end
print(string.format("%d", check))
