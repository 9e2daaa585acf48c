#include <cstdio>

#include "tools/assetgen/Pack.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: assetgen <output folder>\n");
        return 2;
    }
    return assetgen::generatePack(argv[1]);
}
