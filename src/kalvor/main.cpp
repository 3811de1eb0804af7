// Kalvor: command-line entry point. The run itself lives in the library so that it can
// be tested; a fatal stop ends the process with status 1, as do a console (standard
// output) that cannot be written and storage that cannot be had (common::runProgram).
#include <cstdlib>
#include <string>
#include <vector>

#include "common/program_main.hpp"
#include "kalvor/driver/run.hpp"

namespace {

// The OpenMP runtime reads its wait policy from the environment once, when it starts: GCC's
// runtime in a constructor of its own, clang's at the program's first parallel region or OpenMP
// call. Its default keeps idle threads spinning for some milliseconds after every parallel region
// and at every barrier; Kalvor opens one or two short regions per transmitter, and on a machine
// whose processors are busy with other work the spinning makes a run on many threads several
// times slower than on one. Unless the user has chosen a policy (OMP_WAIT_POLICY, or the spin
// setting of the runtime this program carries, which the build names: GOMP_SPINCOUNT for GCC's,
// KMP_BLOCKTIME for clang's), idle threads sleep at once (OMP_WAIT_POLICY=PASSIVE); the other
// runtime's setting is no choice, as this runtime ignores it. Built with g++, GCC's runtime is
// linked into this program (see CMakeLists.txt), so its constructor runs among the program's own
// and after this one, which has the highest priority a program may take; clang's runtime starts
// long after it. Either way the policy is in place before the runtime reads it, however the
// program was started. Should setenv fail, the run goes on as it is: only its speed depends on
// the policy.
#ifndef KALVOR_RUNTIME_SPIN_SETTING
#error "KALVOR_RUNTIME_SPIN_SETTING must name the spin setting of the program's OpenMP runtime (CMakeLists.txt)"
#endif
__attribute__((constructor(101))) void wait_passively_unless_chosen() {
    if (std::getenv("OMP_WAIT_POLICY") || std::getenv(KALVOR_RUNTIME_SPIN_SETTING)) return;
    setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
}

}  // namespace

int main(int argc, char** argv) {
    return common::runProgram("Kalvor", argc, argv, [](common::ProcessIo& io, const std::vector<std::string>& args) {
        return kalvor::driver::run(io.ctx, args);
    });
}
