// tavrik-host: a host for the driver libraries on a terminal or a script.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "HostProgram.h"

using namespace hoststandin;

namespace {

// The defaults for edition, install folder, project folder, device line and compiler are applied
// in main after the options are parsed, so a change there must be made here too.
const char kUsage[] =
    "usage: tavrik-host --driver PATH [options] [--script FILE | -c \"commands\"]\n"
    "  --driver PATH        the driver library to load\n"
    "  --edition N          1 or 2 (default: 1 when the library's name starts with Tavrik1, else 2)\n"
    "  --elf FILE           the program's debug file\n"
    "  --install DIR        the host's installation folder (default: the library's folder)\n"
    "  --project DIR        the project folder (default: the current directory)\n"
    "  --device LINE        a device-description line (repeatable; default:\n"
    "                       \"CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF)\")\n"
    "  --device-name NAME   the device's name\n"
    "  --init FILE          the target initialization script\n"
    "  --hardware           a hardware back-end instead of the simulator\n"
    "  --kind TEXT          the back-end kind text (\"RDI\", \"AGDI\", \"JDI\")\n"
    "  --target-driver PATH the hardware debug-driver library\n"
    "  --download           write the program to the hardware target when entering debug\n"
    "  --options TEXT       the driver option text\n"
    "  --clock MHZ          the CPU clock (default 10)\n"
    "  --run-to-main        run to main after entering debug\n"
    "  --no-debug-info      do not load debug information\n"
    "  --compiler N         the project's compiler kind (default: 1, clang's DWARF, in edition 1;\n"
    "                       0 in edition 2)\n"
    "  --quiet              do not print the driver's window text\n"
    "  --dialogs [FILE]     show the driver's dialogs on the terminal and answer them there,\n"
    "                       or take the answers from FILE (one button or path a line)\n"
    "  --script FILE        read commands from FILE\n"
    "  -c COMMANDS          run COMMANDS (separated by ';')\n"
    "Without --script or -c commands are read from the terminal; \"help\" lists them.\n";

// An empty path stays empty, so the later checks for an option that was not given still work. If
// the current directory cannot be determined, the path comes back unchanged. Normalising is purely
// textual: "/a/b/../c" becomes "/a/c" without looking at symbolic links.
std::string Absolute(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// Returns the exit status for a bad command line, so main can report and leave in one statement.
int Usage(const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "tavrik-host: %s\n", message.c_str());
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    ProgramOptions options;
    SessionDescription& d = options.session;
    // 0 means no --edition was given; the choice waits until the library's name is known, since
    // options may come in any order.
    int edition = 0;
    bool compilerGiven = false;
    std::string script, commands;
    bool haveCommands = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and advances i, so the loop does not see
        // it again as an option. With no argument left, i stays put and the caller reports the
        // error.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--hardware") {
            d.simulator = false;
        } else if (a == "--download") {
            d.download = 1;
        } else if (a == "--run-to-main") {
            d.runToMain = true;
        } else if (a == "--no-debug-info") {
            d.loadDebugInfo = false;
        } else if (a == "--quiet") {
            options.echo = false;
        } else if (a == "--dialogs") {
            // The driver's presenter follows the environment; set it before the driver shows anything.
            setenv("TAVRIK_UI", "terminal", 1);
            // The file is optional: the next argument is taken only if it does not start with '-',
            // so "--dialogs --quiet" leaves --quiet to be parsed as an option.
            if (i + 1 < argc && argv[i + 1][0] != '-') setenv("TAVRIK_UI_INPUT", Absolute(argv[++i]).c_str(), 1);
        } else if (!value(&v)) {
            // Options without a value must be tested above this branch, because evaluating its
            // condition consumes the next argument. The branches below can rely on v being filled.
            return Usage(a.rfind("-", 0) == 0 ? a + " needs a value" : "unexpected argument " + a);
        } else if (a == "--driver") {
            options.library = v;
        } else if (a == "--edition") {
            if (v != "1" && v != "2") return Usage("--edition takes 1 or 2");
            // The check above leaves a single digit, so '2' - '0' gives 2.
            edition = v[0] - '0';
        } else if (a == "--elf") {
            d.debugFile = Absolute(v);
        } else if (a == "--install") {
            d.installFolder = Absolute(v);
        } else if (a == "--project") {
            d.projectFolder = Absolute(v);
        } else if (a == "--device") {
            d.deviceLines.push_back(v);
        } else if (a == "--device-name") {
            d.deviceName = v;
        } else if (a == "--init") {
            d.initScript = Absolute(v);
        } else if (a == "--kind") {
            d.kindText = v;
        } else if (a == "--target-driver") {
            d.driverPath = Absolute(v);
        } else if (a == "--options") {
            d.driverOptions = v;
        } else if (a == "--compiler") {
            if (!ParseU32(v, &d.compiler)) return Usage("bad --compiler " + v);
            // Keeps an explicit "--compiler 0" distinct from the initial 0, which edition 1 would
            // otherwise replace with 1.
            compilerGiven = true;
        } else if (a == "--clock") {
            char* end = nullptr;
            d.clockMHz = std::strtod(v.c_str(), &end);
            // Refuses text without a number, trailing characters as in "10x", and values that are
            // not positive. The negated comparison also catches NaN, which a test for <= 0 would
            // let through.
            if (end == v.c_str() || *end != '\0' || !(d.clockMHz > 0)) return Usage("bad --clock " + v);
        } else if (a == "--script") {
            script = v;
        } else if (a == "-c") {
            commands = v;
            // A separate flag lets an empty -c count as given, so the program does not fall back
            // to reading standard input.
            haveCommands = true;
        } else {
            return Usage("unknown option " + a);
        }
    }
    if (options.library.empty()) return Usage("--driver is required");
    if (!script.empty() && haveCommands) return Usage("--script and -c exclude each other");

    const std::filesystem::path library = Absolute(options.library);
    // rfind with position 0 is a prefix test. Only the file name is examined, so a folder called
    // Tavrik1 does not select edition 1.
    if (edition == 0) edition = library.filename().string().rfind("Tavrik1", 0) == 0 ? 1 : 2;
    d.edition = edition;
    // Edition 1 reads the DWARF by the project's compiler kind; the bundled programs are clang's.
    if (edition == 1 && !compilerGiven) d.compiler = 1;
    // The path was made absolute first because a bare file name has no parent folder to use here.
    if (d.installFolder.empty()) d.installFolder = library.parent_path().string();
    if (d.projectFolder.empty()) d.projectFolder = Absolute(".");
    if (d.deviceLines.empty()) d.deviceLines.push_back("CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF)");
    options.library = library.string();

    HostProgram program(std::cout);
    std::string error;
    // The options must be complete by now, defaults included, since this call hands them to the
    // program.
    if (!program.Start(options, &error)) {
        std::fprintf(stderr, "tavrik-host: %s\n", error.c_str());
        return 2;
    }

    bool failed = false;
    // Runs the commands in order and prints each behind a prompt, so the output reads like a typed
    // session. A failed command is only remembered and the rest still run; a quit command drops
    // whatever follows it.
    auto runAll = [&](const std::string& text) {
        for (const std::string& command : SplitCommands(text)) {
            std::cout << "tavrik> " << command << std::endl;
            HostProgram::Status status = program.Execute(command);
            if (status == HostProgram::Status::Failed) failed = true;
            if (status == HostProgram::Status::Quit) return;
        }
    };
    if (!script.empty()) {
        std::ifstream in(script);
        if (!in) {
            std::fprintf(stderr, "tavrik-host: cannot read %s\n", script.c_str());
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        runAll(text.str());
    } else if (haveCommands) {
        runAll(commands);
    } else {
        // Piped input gets no prompt while waiting; each command is printed behind one when it
        // runs instead, since no terminal has shown it being typed.
        const bool terminal = isatty(STDIN_FILENO);
        std::string line;
        while (true) {
            if (terminal) std::cout << "tavrik> " << std::flush;
            // End of input leaves the loop just as a quit command does, so Finish still runs.
            if (!std::getline(std::cin, line)) break;
            // A break inside the inner loop leaves only that loop, so the flag carries the quit to
            // the outer one.
            bool quit = false;
            for (const std::string& command : SplitCommands(line)) {
                if (!terminal) std::cout << "tavrik> " << command << std::endl;
                HostProgram::Status status = program.Execute(command);
                if (status == HostProgram::Status::Failed) failed = true;
                if (status == HostProgram::Status::Quit) quit = true;
                if (quit) break;
            }
            if (quit) break;
        }
    }
    program.Finish();
    // One failed command is enough for status 1, even if later ones succeed; 2 is used for bad
    // usage and a failed start.
    return failed ? 1 : 0;
}
