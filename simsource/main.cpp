// simsource.exe: the simulated AC source as a program. Prints its port on the first line, then
// serves until its standard input closes. "--identity TEXT" sets the *IDN? answer;
// "--calibration-password NUMBER" the password that unlocks its calibration; "--wire FILE"
// writes every line it receives to FILE as it arrives, so a test in another process can check the wire.
#include "simsource/sim_source.h"
#include "simsource/system_rows.h"
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    zk::sim::SimSource source;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--identity") == 0) {
            source.SetIdentity(argv[++i]);
        } else if (std::strcmp(argv[i], "--calibration-password") == 0) {
            zk::sim::SetCalibrationPassword(source, argv[++i]);
        } else if (std::strcmp(argv[i], "--wire") == 0) {
            const char* path = argv[++i];
            if (!source.WriteReceivedLinesTo(path)) {
                std::fprintf(stderr, "simsource: cannot write %s\n", path);
                return 1;
            }
        }
    }
    if (!source.Start()) {
        std::fprintf(stderr, "simsource: cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(source.Port()));
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    source.Stop();
    return 0;
}
