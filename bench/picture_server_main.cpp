// bench_picture_server DELAY_MS: the tests' picture server (tests/support/picture_server.h) on
// 127.0.0.1, each answer sent DELAY_MS after its request came. Prints its port on the first line,
// then serves until its standard input ends (bench/run closes it) and prints the requests served.

#include "tests/support/picture_server.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    // Qt's image writers are plugins, found through the application object.
    QCoreApplication app(argc, argv);
    ql::test::PictureServer server(16);
    server.SetDelayMs(argc > 1 ? std::atoi(argv[1]) : 0);
    std::printf("%d\n", server.Port());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    std::printf("%d requests\n", server.Requests());
    return 0;
}
