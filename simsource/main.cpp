// simsource.exe: the simulated AC source as a program of its own, to try the driver and its examples
// without an instrument, and for tests that need the source in another process.
//
// It listens on 127.0.0.1, prints its port alone on the first line of its output (for scripts; what
// it serves follows on the error output, for people) and serves until it is stopped: Ctrl-C,
// Ctrl-Break, closing its console, or the end of its process. It never reads its input, so it runs in
// the background too. With --until-input-ends it stops when its standard input closes instead: a
// program that starts it through a pipe stops it by closing the pipe.
#include "simsource/sim_source.h"
#include "simsource/system_rows.h"
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kUsage[] =
    "usage: simsource.exe [--port N] [--identity TEXT] [--wire FILE] [--calibration-password NUMBER]\n"
    "                     [--until-input-ends]\n"
    "A simulated Zelkor AC source answering SCPI on 127.0.0.1, resource \"TCPIP0::127.0.0.1::<port>::SOCKET\".\n"
    "It prints its port on the first line and serves until it is stopped (Ctrl-C).\n"
    "As an instrument it passes its self test (\"*TST?\" answers 0), refuses a voltage outside 0 to 300 V, a\n"
    "frequency outside 16 to 1000 Hz and a current limit outside 0 to 5 A (error -222, \"Data out of range\",\n"
    "in its error queue and the execution error bit in \"*ESR?\"), and measures the voltage and frequency it\n"
    "is set to.\n"
    "  --port N                       listen on port N (1 to 65535); without it, on a free port the system picks\n"
    "  --identity TEXT                the answer to \"*IDN?\", \"maker,model,serial number,firmware\"\n"
    "                                 (default \"Zelkor,1853eY,SN000001,1.00\")\n"
    "  --wire FILE                    append every line it receives to FILE as it arrives\n"
    "  --calibration-password NUMBER  the password that unlocks its calibration (default: none, it stays locked)\n"
    "  --until-input-ends             stop when the standard input closes instead (for a program that starts\n"
    "                                 it through a pipe)\n"
    "  -h, --help                     show this text\n";

struct Settings {
    uint16_t port = 0;  // 0: the system picks
    const char* identity = nullptr;
    const char* wire = nullptr;
    const char* calibrationPassword = nullptr;
    bool untilInputEnds = false;
    bool help = false;
};

int Refuse(const std::string& message)
{
    std::fprintf(stderr, "simsource: %s\n(simsource.exe --help lists the options)\n", message.c_str());
    return 2;
}

// A decimal port number from 1 to 65535, nothing else.
bool ParsePort(const char* text, uint16_t* port)
{
    unsigned long value = 0;
    if (!*text) return false;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(*c - '0');
        if (value > 65535) return false;
    }
    if (value == 0) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

// 0 when the arguments are good; else the exit code, after the message.
int ParseArguments(int argc, char** argv, Settings* settings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "-h" || name == "--help" || name == "/?") {
            settings->help = true;
            continue;
        }
        if (name == "--until-input-ends") {
            settings->untilInputEnds = true;
            continue;
        }
        const char** text = name == "--identity"               ? &settings->identity
                            : name == "--wire"                 ? &settings->wire
                            : name == "--calibration-password" ? &settings->calibrationPassword
                                                               : nullptr;
        if (!text && name != "--port") return Refuse("unknown argument '" + name + "'");
        if (i + 1 == argc) return Refuse(name + " needs a value");
        const char* value = argv[++i];
        if (text) {
            *text = value;
        } else if (!ParsePort(value, &settings->port)) {
            return Refuse("--port takes a number from 1 to 65535, not '" + std::string(value) + "'");
        }
    }
    return 0;
}

HANDLE g_stop = nullptr;

BOOL WINAPI OnConsoleControl(DWORD)
{
    SetEvent(g_stop);
    return TRUE;
}

// Serves until Ctrl-C, Ctrl-Break or the console's closing. A program started in the background
// ("start /b") inherits Ctrl-C ignored, so it is taken back first.
bool WaitUntilStopped()
{
    g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_stop) return false;
    SetConsoleCtrlHandler(nullptr, FALSE);
    if (!SetConsoleCtrlHandler(&OnConsoleControl, TRUE)) return false;
    WaitForSingleObject(g_stop, INFINITE);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (const int rc = ParseArguments(argc, argv, &settings)) return rc;
    if (settings.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    zk::sim::SimSource source;
    if (settings.identity) source.SetIdentity(settings.identity);
    if (settings.calibrationPassword) zk::sim::SetCalibrationPassword(source, settings.calibrationPassword);
    if (settings.wire && !source.WriteReceivedLinesTo(settings.wire)) {
        std::fprintf(stderr, "simsource: cannot write %s\n", settings.wire);
        return 1;
    }
    if (!source.Start(settings.port)) {
        if (settings.port) {
            std::fprintf(stderr, "simsource: cannot listen on 127.0.0.1 port %u (does another program use it?)\n",
                         static_cast<unsigned>(settings.port));
        } else {
            std::fprintf(stderr, "simsource: cannot listen on 127.0.0.1\n");
        }
        return 1;
    }
    // The port goes out before anything else, so that a reader of the merged outputs finds it first.
    std::printf("%u\n", static_cast<unsigned>(source.Port()));
    std::fflush(stdout);
    std::fprintf(stderr, "simsource: serving %s until %s\n", source.Resource().c_str(),
                 settings.untilInputEnds ? "its input ends" : "stopped (Ctrl-C)");

    bool stopped = true;
    if (settings.untilInputEnds) {
        while (std::getchar() != EOF) {
        }
    } else {
        stopped = WaitUntilStopped();
    }
    source.Stop();
    if (!stopped) {
        std::fprintf(stderr, "simsource: cannot wait for Ctrl-C\n");
        return 1;
    }
    std::fprintf(stderr, "simsource: stopped\n");
    return 0;
}
