// A simulated machine installed as the platform for one test, with helpers to
// plug in emulated receivers and to write the INI files the port library reads.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "emulator/receiver_model.h"
#include "emulator/sim_receiver.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

namespace testsupport {

struct ReceiverSetup {
    uint16_t vid = 0x2541;
    uint16_t pid = 0x2547;
    int mi = 0;  // -1: a path without an interface part
    std::string instance = "7&1a2b3c4d&0&0000";
    uint16_t inputLen = 65;
    uint16_t outputLen = 65;
    emu::ReceiverSettings settings{};
};

class SimMachine {
public:
    platform::sim::SimPlatform sim;

    SimMachine() : dir_(makeTempDir()) {
        sim.setCurrentDirectory(dir_.string());
        sim.setTestConfigPath((dir_ / "dunmarcommtest.ini").string());
        platform::setPlatform(&sim);
    }
    ~SimMachine() {
        platform::setPlatform(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Plugs in a receiver with an emulated firmware behind it; returns the
    // interface index.
    size_t addReceiver(const ReceiverSetup& setup = ReceiverSetup{}) {
        models_.push_back(std::make_unique<emu::ReceiverModel>(setup.settings));
        receivers_.push_back(std::make_unique<emu::SimReceiver>(*models_.back(), setup.inputLen));
        platform::sim::SimInterface hid;
        hid.path = platform::sim::hidPath(setup.vid, setup.pid, setup.mi, setup.instance);
        hid.attributes = platform::HidAttributes{setup.vid, setup.pid, 0x0100};
        hid.caps = platform::HidCaps{setup.inputLen, setup.outputLen};
        hid.device = receivers_.back().get();
        return sim.addInterface(hid);
    }
    // A HID interface with no firmware behind it (a mouse, a keyboard).
    size_t addForeign(uint16_t vid, uint16_t pid, const std::string& instance = "7&9&0&0000") {
        platform::sim::SimInterface hid;
        hid.path = platform::sim::hidPath(vid, pid, -1, instance);
        hid.attributes = platform::HidAttributes{vid, pid, 1};
        return sim.addInterface(hid);
    }
    emu::ReceiverModel& model(size_t receiver) { return *models_.at(receiver); }
    emu::SimReceiver& receiver(size_t receiver) { return *receivers_.at(receiver); }

    void writeWorkingConfig(const std::string& text) { write("wystFile.ini", text); }
    void writeTestConfig(const std::string& text) { write("dunmarcommtest.ini", text); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    void remove(const std::string& name) { std::filesystem::remove(dir_ / name); }

private:
    static std::filesystem::path makeTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "veltrix-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        return std::filesystem::path(mkdtemp(buffer.data()));
    }

    std::filesystem::path dir_;
    std::vector<std::unique_ptr<emu::ReceiverModel>> models_;
    std::vector<std::unique_ptr<emu::SimReceiver>> receivers_;
};

}  // namespace testsupport
