-- N-body: five bodies, n steps of 0.01; prints the energy at the end.
local sqrt = math.sqrt
local bodies = {
    {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 39.47841760435743},
    {4.841431442464721, -1.1603200440274284, -0.10362204447112311, 0.606326392995832,
     2.81198684491626, -0.0252183616598876, 0.03769367487038949},
    {8.34336671824458, 4.124798564124305, -0.4035234171143214, -1.0107743461787924,
     1.8256623712304119, 0.008415761376584154, 0.011286326131968767},
    {12.894369562139131, -15.111151401698631, -0.22330757889265573, 1.0827910064415454,
     0.8687130181696081, -0.010108644243278482, 0.0017237240570518654},
    {15.379697114850917, -25.919314609987964, 0.17925877295037118, 0.979090732243898,
     0.5946989986476761, -0.034755975, 0.0020336868699246304},
}
local count = #bodies

local function advance(dt)
    for i = 1, count do
        local bi = bodies[i]
        for j = i + 1, count do
            local bj = bodies[j]
            local dx, dy, dz = bi[1] - bj[1], bi[2] - bj[2], bi[3] - bj[3]
            local d2 = dx * dx + dy * dy + dz * dz
            local dist = sqrt(d2)
            local mag = dt / (d2 * dist)
            bi[4] = bi[4] - dx * bj[7] * mag
            bi[5] = bi[5] - dy * bj[7] * mag
            bi[6] = bi[6] - dz * bj[7] * mag
            bj[4] = bj[4] + dx * bi[7] * mag
            bj[5] = bj[5] + dy * bi[7] * mag
            bj[6] = bj[6] + dz * bi[7] * mag
        end
    end
    for i = 1, count do
        local bi = bodies[i]
        bi[1] = bi[1] + dt * bi[4]
        bi[2] = bi[2] + dt * bi[5]
        bi[3] = bi[3] + dt * bi[6]
    end
end

local function energy()
    local e = 0.0
    for i = 1, count do
        local bi = bodies[i]
        e = e + 0.5 * bi[7] * (bi[4] * bi[4] + bi[5] * bi[5] + bi[6] * bi[6])
        for j = i + 1, count do
            local bj = bodies[j]
            local dx, dy, dz = bi[1] - bj[1], bi[2] - bj[2], bi[3] - bj[3]
            e = e - bi[7] * bj[7] / sqrt(dx * dx + dy * dy + dz * dz)
        end
    end
    return e
end

local n = tonumber(arg[1]) or 5000000
for _ = 1, n do advance(0.01) end
print(string.format("%.10f", energy()))
