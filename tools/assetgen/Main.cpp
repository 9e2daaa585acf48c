/*
 * Passes the output folder and any generator names to generatePack, whose result becomes the exit
 * code.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "tools/assetgen/Pack.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: assetgen <output folder> [generator...]\n");
        return 2;
    }
    return assetgen::generatePack(argv[1], std::vector<std::string>(argv + 2, argv + argc));
}
