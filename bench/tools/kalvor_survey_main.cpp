// Writes a generated Kalvor survey run into a folder (see kalvor_survey.hpp):
//   kalvor_survey DIR moving|fixed forward|cells COLUMNS STATIONS
// then `kalvor run.ctl` in DIR runs it.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "../kalvor_survey.hpp"

int main(int argc, char** argv) {
    const std::string loop = argc > 2 ? argv[2] : "", run = argc > 3 ? argv[3] : "";
    if (argc != 6 || (loop != "moving" && loop != "fixed") || (run != "forward" && run != "cells")) {
        std::fprintf(stderr, "usage: kalvor_survey DIR moving|fixed forward|cells COLUMNS STATIONS\n");
        return 2;
    }
    kalvor_survey::Survey s;
    s.loop = loop == "moving" ? kalvor_survey::Loop::Moving : kalvor_survey::Loop::Fixed;
    s.run = run == "forward" ? kalvor_survey::Run::Forward : kalvor_survey::Run::CellInversion;
    s.columns = std::atoi(argv[4]);
    s.stations = std::atoi(argv[5]);
    try {
        kalvor_survey::write_survey(argv[1], s);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kalvor_survey: %s\n", e.what());
        return 1;
    }
    return 0;
}
