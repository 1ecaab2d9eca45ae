// pd7-cardsim: an emulated HOLVENA PD7 for trying the program by hand.
// Run it under umockdev-wrapper; it prints the UMOCKDEV_DIR under which the
// program, also run under umockdev-wrapper, finds the card.
#include "settings/DeviceIds.h"
#include "tools/cardsim/CardTestbed.h"
#include "tools/cardsim/SimulatedCard.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The handler does nothing but set this flag; volatile sig_atomic_t is the type a signal handler
// may write portably. The loop in main reads it, so all clean-up runs in normal code and not
// inside the handler.
volatile std::sig_atomic_t g_quit = 0;
void OnSignal(int) { g_quit = 1; }

void Usage()
{
    std::fprintf(stderr,
        "usage: pd7-cardsim [--vid HEX] [--pid HEX] [--silent] [--wrong-crc] [--wrong-code]\n"
        "                   [--wrong-flag] [--late MS] [--drop N] [--unplug-after N]\n"
        "                   [--replug-every S] [--dump-dir DIR]\n");
}

} // namespace

int main(int argc, char** argv)
{
    // A reader of its output that went away must not end the card: a
    // write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    int vendor = pd7::kDefaultVendorId;
    int product = pd7::kDefaultProductId;
    bool silent = false, wrongCrc = false, wrongCode = false, wrongFlag = false;
    unsigned late = 0, drop = 0, unplugAfter = 0, replugEvery = 0;
    std::string dumpDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the following argument and moves i past it, so the loop does not read a value as
        // an option. When the option comes last it yields "0", which leaves a numeric misbehaviour
        // switched off.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : "0"; };
        if (arg == "--vid") vendor = static_cast<int>(std::strtoul(next(), nullptr, 16));
        else if (arg == "--pid") product = static_cast<int>(std::strtoul(next(), nullptr, 16));
        else if (arg == "--silent") silent = true;
        else if (arg == "--wrong-crc") wrongCrc = true;
        else if (arg == "--wrong-code") wrongCode = true;
        else if (arg == "--wrong-flag") wrongFlag = true;
        else if (arg == "--late") late = static_cast<unsigned>(std::strtoul(next(), nullptr, 10));
        else if (arg == "--drop") drop = static_cast<unsigned>(std::strtoul(next(), nullptr, 10));
        else if (arg == "--unplug-after") unplugAfter = static_cast<unsigned>(std::strtoul(next(), nullptr, 10));
        else if (arg == "--replug-every") replugEvery = static_cast<unsigned>(std::strtoul(next(), nullptr, 10));
        else if (arg == "--dump-dir") dumpDir = next();
        else {
            Usage();
            return 2;
        }
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    // Declared before the card and so destroyed after it: the card works on a descriptor that it
    // gets from the testbed.
    pd7::cardsim::CardTestbed testbed;
    std::string node;
    std::unique_ptr<pd7::cardsim::SimulatedCard> card;
    // Serves the first plug-in and each later one. A new SimulatedCard starts with its
    // misbehaviour off and no uploads, so all the switches are set again here; node is replaced
    // too, as AddCard may return another path.
    auto plug = [&] {
        node = testbed.AddCard(vendor, product);
        card = std::make_unique<pd7::cardsim::SimulatedCard>(testbed.MasterFd(node));
        card->SetSilent(silent);
        card->SetWrongCrc(wrongCrc);
        card->SetWrongCode(wrongCode);
        card->SetWrongFlag(wrongFlag);
        card->SetReplyDelayMs(late);
        card->SetDropEvery(drop);
        card->SetUnplugAfterChunks(unplugAfter);
        std::printf("card %04X:%04X plugged in at %s\n", vendor, product, node.c_str());
        // Standard output into a pipe is buffered in blocks, so without the flush a script waiting
        // for this line would not get it in time.
        std::fflush(stdout);
    };
    plug();
    std::printf("UMOCKDEV_DIR=%s\n", testbed.RootDir().c_str());
    std::fflush(stdout);

    unsigned seconds = 0;
    while (!g_quit) {
        ::sleep(1);
        // The seconds are counted only while replugging is asked for. With --replug-every 5 the
        // card is swapped after about 5, 10 and 15 seconds.
        if (replugEvery != 0 && ++seconds % replugEvery == 0) {
            // The card goes before its node is unplugged, and plug() then builds a fresh one. What
            // the old card had received goes with it, so the report at the end covers the last
            // card.
            card.reset();
            testbed.Unplug(node);
            std::printf("card unplugged from %s\n", node.c_str());
            plug();
        }
    }
    if (card) {
        std::printf("frames with a wrong check byte: %u\n", card->BadCheckCount());
        for (std::uint8_t key = 1; key <= 3; ++key) {
            const auto upload = card->UploadOf(key);
            if (upload.announcedChunks != 0)
            {
                std::printf("key %u: %u of %u chunks, %u bytes\n", key, upload.chunksReceived, upload.announcedChunks, upload.length);
                // What the key holds, for checking byte for byte.
                if (!dumpDir.empty()) {
                    std::string path = dumpDir + "/key" + std::to_string(key) + ".bin";
                    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
                        // The smaller of the two sizes is written: an upload that broke off has
                        // less data than its length says, and data beyond the length is cut off.
                        // With 120 bytes held and a length of 100, the file gets 100.
                        std::fwrite(upload.data.data(), 1, std::min<std::size_t>(upload.data.size(), upload.length), f);
                        std::fclose(f);
                    }
                }
            }
        }
    }
    card.reset();
    return 0;
}
