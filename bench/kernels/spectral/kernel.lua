-- Spectral norm of A(i, j) = 1 / ((i + j)(i + j + 1) / 2 + i + 1), n x n:
-- ten rounds of the power method on A^T A; prints the estimate.
local function A(i, j)
    local ij = i + j
    return 1.0 / (ij * (ij + 1.0) * 0.5 + i + 1.0)
end

local function times(n, v, out, transposed)
    local di = 0.0
    for i = 1, n do
        local s, dj = 0.0, 0.0
        if transposed then
            for j = 1, n do
                s = s + A(dj, di) * v[j]
                dj = dj + 1.0
            end
        else
            for j = 1, n do
                s = s + A(di, dj) * v[j]
                dj = dj + 1.0
            end
        end
        out[i] = s
        di = di + 1.0
    end
end

local n = tonumber(arg[1]) or 3000
local u, v, tmp = {}, {}, {}
for i = 1, n do u[i], v[i], tmp[i] = 1.0, 0.0, 0.0 end
for _ = 1, 10 do
    times(n, u, tmp, false)
    times(n, tmp, v, true)
    times(n, v, tmp, false)
    times(n, tmp, u, true)
end
local vbv, vv = 0.0, 0.0
for i = 1, n do
    vbv = vbv + u[i] * v[i]
    vv = vv + v[i] * v[i]
end
print(string.format("%.10f", math.sqrt(vbv / vv)))
