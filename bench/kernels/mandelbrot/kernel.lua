-- Mandelbrot set over an n x n grid of [-2, 1) x [-1.5, 1.5), at most 200
-- iterations per point; prints the sum of the iteration counts.
local MAX_ITER = 200
local n = tonumber(arg[1]) or 1200
local step = 3.0 / n
local total = 0
local ci = -1.5
for _ = 1, n do
    local cr = -2.0
    for _ = 1, n do
        local zr, zi = 0.0, 0.0
        local k = 0
        while k < MAX_ITER do
            local zr2, zi2 = zr * zr, zi * zi
            if zr2 + zi2 > 4.0 then break end
            local t = zr * zi
            zi = t + t + ci
            zr = zr2 - zi2 + cr
            k = k + 1
        end
        total = total + k
        cr = cr + step
    end
    ci = ci + step
end
print(string.format("%d", total))
