/* N-body: five bodies of the solar system, n steps of 0.01; prints the
   energy at the end. The square root is the only library call. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#define BODIES 5

struct body {
    double x, y, z, vx, vy, vz, m;
};

static struct body b[BODIES] = {
    {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 39.47841760435743},
    {4.841431442464721, -1.1603200440274284, -0.10362204447112311, 0.606326392995832, 2.81198684491626,
     -0.0252183616598876, 0.03769367487038949},
    {8.34336671824458, 4.124798564124305, -0.4035234171143214, -1.0107743461787924, 1.8256623712304119,
     0.008415761376584154, 0.011286326131968767},
    {12.894369562139131, -15.111151401698631, -0.22330757889265573, 1.0827910064415454, 0.8687130181696081,
     -0.010108644243278482, 0.0017237240570518654},
    {15.379697114850917, -25.919314609987964, 0.17925877295037118, 0.979090732243898, 0.5946989986476761,
     -0.034755975, 0.0020336868699246304},
};

static void advance(double dt)
{
    for (int i = 0; i < BODIES; i++) {
        struct body *bi = &b[i];
        for (int j = i + 1; j < BODIES; j++) {
            struct body *bj = &b[j];
            double dx = bi->x - bj->x, dy = bi->y - bj->y, dz = bi->z - bj->z;
            double d2 = dx * dx + dy * dy + dz * dz;
            double dist = sqrt(d2);
            double mag = dt / (d2 * dist);
            bi->vx -= dx * bj->m * mag;
            bi->vy -= dy * bj->m * mag;
            bi->vz -= dz * bj->m * mag;
            bj->vx += dx * bi->m * mag;
            bj->vy += dy * bi->m * mag;
            bj->vz += dz * bi->m * mag;
        }
    }
    for (int i = 0; i < BODIES; i++) {
        b[i].x += dt * b[i].vx;
        b[i].y += dt * b[i].vy;
        b[i].z += dt * b[i].vz;
    }
}

static double energy(void)
{
    double e = 0;
    for (int i = 0; i < BODIES; i++) {
        e += 0.5 * b[i].m * (b[i].vx * b[i].vx + b[i].vy * b[i].vy + b[i].vz * b[i].vz);
        for (int j = i + 1; j < BODIES; j++) {
            double dx = b[i].x - b[j].x, dy = b[i].y - b[j].y, dz = b[i].z - b[j].z;
            e -= b[i].m * b[j].m / sqrt(dx * dx + dy * dy + dz * dz);
        }
    }
    return e;
}

int main(int argc, char **argv)
{
    long long n = argc > 1 ? atoll(argv[1]) : 5000000;
    for (long long k = 0; k < n; k++) advance(0.01);
    printf("%.10f\n", energy());
    return 0;
}
