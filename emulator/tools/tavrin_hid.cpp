// tavrin-hid: an emulated Tavrin receiver presented as a hidraw device node,
// so the HID path (ours on Linux, or Wine's HID stack under a Windows build)
// crosses real open/ioctl/poll/read/write calls. The node is a file of a FUSE
// file system that keeps hidraw's packet semantics: every write() is one
// output report (report number first), every read() returns one whole input
// report, each open() has its own input queue, poll() says when one is
// queued, and the hidraw ioctls answer from the device's report descriptor.
// A test bed (tests/hidraw) puts the node at /dev/hidraw<N> in a private
// mount namespace, beside a made-up sysfs tree.
#define FUSE_USE_VERSION 35

#include <fuse_lowlevel.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/emulator_options.h"
#include "emulator/hid_device_options.h"
#include "emulator/hid_function.h"
#include "emulator/receiver_model.h"
#include "sdk/sm4_setting.h"

namespace {

constexpr fuse_ino_t NODE_INO = 2;
constexpr const char* NODE_NAME = "hidraw";
constexpr int EXIT_USAGE = 64;

const char* const HELP =
    "用法 / Usage: tavrin-hid --mount DIR [options] [emulator options]\n"
    "\n"
    "把模拟的 Tavrin 接收器作为 hidraw 设备文件 DIR/hidraw 提供 (FUSE), 直到被停止。\n"
    "Serves an emulated Tavrin receiver as the hidraw-like device file DIR/hidraw (a FUSE\n"
    "file system mounted on DIR) until SIGINT or SIGTERM; SIGUSR1 unplugs it, SIGUSR2\n"
    "plugs it in again.\n"
    "\n"
    "  --mount DIR         挂载点 / where to mount (must exist)\n"
    "  --vid HEX --pid HEX 设备标识 / identifiers the raw-info ioctl reports (2541, 2547)\n"
    "  --mode OCTAL        设备文件权限 / the node's permission bits (default 600)\n"
    "  --unplug-after N    交出 N 个输入报告后拔出 / unplug after N input reports\n"
    "  --help              显示本帮助 / show this help\n";

struct Options {
    emu::ReceiverSettings settings;
    emu::HidDeviceOptions device;
    std::string mountDir;
    emu::HidKind kind;   // the last --device's, with --descriptor, --report-len and --pad-to
    mode_t mode = 0600;  // as devtmpfs makes hidraw nodes where no udev rule applies
};

// One open() of the node: its own queue of input reports, the read waiting
// for one, and the poll handle to wake.
struct Opener {
    bool nonBlocking = false;
    std::deque<std::vector<uint8_t>> queue;
    fuse_req_t waitingRead = nullptr;
    size_t waitingSize = 0;
    fuse_pollhandle* poll = nullptr;
};

class Device {
public:
    explicit Device(Options& options) : options_(options), model_(options.settings), function_(options.kind, model_) {}

    std::recursive_mutex lock;

    bool unplugged() const { return unplugged_; }
    const Options& options() const { return options_; }
    // chmod on the node, as udev's MODE= or a seat's access change it.
    void setMode(mode_t mode) { options_.mode = mode & 0777; }
    long requests() const { return function_.requests(); }
    bool paired() const { return model_.paired(); }
    size_t openers() const { return openers_.size(); }
    long strayWrites() const { return strayWrites_; }

    uint64_t open(bool nonBlocking) {
        openers_[++lastOpener_].nonBlocking = nonBlocking;
        return lastOpener_;
    }
    Opener* opener(uint64_t id) {
        const auto found = openers_.find(id);
        return found == openers_.end() ? nullptr : &found->second;
    }
    void release(uint64_t id) {
        Opener* o = opener(id);
        if (o == nullptr) return;
        if (o->poll != nullptr) fuse_pollhandle_destroy(o->poll);
        openers_.erase(id);
    }

    // One output report as hidraw takes it, report number first. As usbhid
    // does, a leading 0 is dropped and the rest sent as it is, so a device
    // that numbers its reports takes the next byte for the number (and drops
    // a report it does not have): the write itself succeeds, as on the kernel.
    void outputReport(const uint8_t* report, size_t len) {
        // A receiver's output reports are one length, report number included;
        // anything else written to the node is counted for the tests to see.
        if (function_.answers() && len != 1 + options_.kind.reportLen) ++strayWrites_;
        if (len == 0) return;
        const size_t skip = report[0] == 0 ? 1 : 0;
        if (!function_.outputTransfer(report + skip, len - skip)) return;
        std::vector<uint8_t> input;
        while (!unplugged_ && function_.nextInputReport(input)) queueInput(input);
    }

    void unplug() {
        if (unplugged_) return;
        unplugged_ = true;
        for (auto& [id, o] : openers_) {
            o.queue.clear();
            if (o.waitingRead != nullptr) {
                fuse_reply_err(o.waitingRead, EIO);
                o.waitingRead = nullptr;
            }
            if (o.poll != nullptr) fuse_lowlevel_notify_poll(o.poll);
        }
        std::fprintf(stderr, "tavrin-hid: unplugged\n");
    }

    // Back again, as a receiver plugged in anew would be; it stays in.
    void replug() {
        if (!unplugged_) return;
        unplugged_ = false;
        options_.device.unplugAfter = 0;
        std::fprintf(stderr, "tavrin-hid: plugged in again\n");
    }

    // Hands the oldest report to a read, and counts it towards an unplug.
    void deliver(fuse_req_t req, Opener& o, size_t size) {
        const std::vector<uint8_t> report = o.queue.front();
        o.queue.pop_front();
        fuse_reply_buf(req, reinterpret_cast<const char*>(report.data()), report.size() < size ? report.size() : size);
        if (options_.device.unplugAfter > 0 && ++delivered_ >= options_.device.unplugAfter) unplug();
    }

private:
    void queueInput(const std::vector<uint8_t>& report) {
        for (auto& [id, o] : openers_) {
            o.queue.push_back(report);
            if (o.waitingRead != nullptr) {
                fuse_req_t req = o.waitingRead;
                o.waitingRead = nullptr;
                deliver(req, o, o.waitingSize);
                if (unplugged_) return;
            }
            if (o.poll != nullptr) fuse_lowlevel_notify_poll(o.poll);
        }
    }

    Options& options_;
    emu::ReceiverModel model_;
    long strayWrites_ = 0;
    emu::HidFunction function_;
    std::map<uint64_t, Opener> openers_;
    uint64_t lastOpener_ = 0;
    long delivered_ = 0;
    bool unplugged_ = false;
};

Device* device = nullptr;

struct stat attributesOf(fuse_ino_t ino) {
    struct stat st {};
    st.st_ino = ino;
    if (ino == FUSE_ROOT_ID) {
        st.st_mode = S_IFDIR | 0755;
        st.st_nlink = 2;
    } else {
        st.st_mode = S_IFREG | device->options().mode;
        st.st_nlink = 1;
    }
    return st;
}

void opLookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    if (parent != FUSE_ROOT_ID || std::strcmp(name, NODE_NAME) != 0) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    fuse_entry_param entry{};
    entry.ino = NODE_INO;
    entry.attr = attributesOf(NODE_INO);
    fuse_reply_entry(req, &entry);
}

void opGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    if (ino != FUSE_ROOT_ID && ino != NODE_INO) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    const struct stat st = attributesOf(ino);
    fuse_reply_attr(req, &st, 0);
}

void opSetattr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int toSet, fuse_file_info*) {
    if (ino != NODE_INO) {
        fuse_reply_err(req, EPERM);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(device->lock);
        if ((toSet & FUSE_SET_ATTR_MODE) != 0) device->setMode(attr->st_mode);
    }
    const struct stat st = attributesOf(ino);
    fuse_reply_attr(req, &st, 0);
}

void opOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    if (ino != NODE_INO) {
        fuse_reply_err(req, EISDIR);
        return;
    }
    if (device->unplugged()) {
        fuse_reply_err(req, ENOENT);  // the kernel's node is gone with its device
        return;
    }
    fi->direct_io = 1;
    fi->nonseekable = 1;
    fi->fh = device->open((fi->flags & O_NONBLOCK) != 0);
    fuse_reply_open(req, fi);
}

void onReadInterrupted(fuse_req_t req, void* data) {
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    Opener* o = device->opener(reinterpret_cast<uint64_t>(data));
    if (o == nullptr || o->waitingRead != req) return;
    o->waitingRead = nullptr;
    fuse_reply_err(req, EINTR);
}

void opRead(fuse_req_t req, fuse_ino_t, size_t size, off_t, fuse_file_info* fi) {
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    Opener* o = device->opener(fi->fh);
    if (o == nullptr || device->unplugged()) {
        fuse_reply_err(req, EIO);  // hidraw's answer once the device is gone
        return;
    }
    if (!o->queue.empty()) {
        device->deliver(req, *o, size);
        return;
    }
    if (o->nonBlocking || o->waitingRead != nullptr) {
        fuse_reply_err(req, EAGAIN);
        return;
    }
    o->waitingRead = req;
    o->waitingSize = size;
    fuse_req_interrupt_func(req, onReadInterrupted, reinterpret_cast<void*>(fi->fh));
}

void opWrite(fuse_req_t req, fuse_ino_t, const char* buf, size_t size, off_t, fuse_file_info*) {
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    if (device->unplugged()) {
        fuse_reply_err(req, ENODEV);
        return;
    }
    device->outputReport(reinterpret_cast<const uint8_t*>(buf), size);
    fuse_reply_write(req, size);
}

void opPoll(fuse_req_t req, fuse_ino_t, fuse_file_info* fi, fuse_pollhandle* ph) {
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    Opener* o = device->opener(fi->fh);
    if (o == nullptr) {
        if (ph != nullptr) fuse_pollhandle_destroy(ph);
        fuse_reply_poll(req, POLLERR);
        return;
    }
    if (ph != nullptr) {
        if (o->poll != nullptr) fuse_pollhandle_destroy(o->poll);
        o->poll = ph;
    }
    unsigned events = POLLOUT | POLLWRNORM;
    if (!o->queue.empty()) events |= POLLIN | POLLRDNORM;
    if (device->unplugged()) events = POLLOUT | POLLHUP | POLLERR;  // hidraw keeps saying writable
    fuse_reply_poll(req, events);
}

void replyText(fuse_req_t req, const std::string& text, size_t room) {
    // As the kernel: the name and its zero, cut to the caller's room; the
    // result is the number of bytes copied.
    std::vector<char> out(room, 0);
    const size_t n = text.size() + 1 < room ? text.size() + 1 : room;
    std::memcpy(out.data(), text.c_str(), n);
    fuse_reply_ioctl(req, static_cast<int>(n), out.data(), room);
}

void opIoctl(fuse_req_t req, fuse_ino_t, unsigned int cmd, void*, fuse_file_info*, unsigned, const void*, size_t,
             size_t outSize) {
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    if (device->unplugged()) {
        fuse_reply_err(req, ENODEV);
        return;
    }
    const std::vector<uint8_t>& d = device->options().kind.descriptor;
    if (_IOC_TYPE(cmd) != 'H') {
        fuse_reply_err(req, ENOTTY);  // evdev and other probes
        return;
    }
    switch (_IOC_NR(cmd)) {
        case _IOC_NR(HIDIOCGRDESCSIZE): {
            const int size = static_cast<int>(d.size());
            fuse_reply_ioctl(req, 0, &size, sizeof size);
            return;
        }
        case _IOC_NR(HIDIOCGRDESC): {
            hidraw_report_descriptor out{};
            out.size = static_cast<uint32_t>(d.size());
            std::memcpy(out.value, d.data(), d.size());
            fuse_reply_ioctl(req, 0, &out, outSize < sizeof out ? outSize : sizeof out);
            return;
        }
        case _IOC_NR(HIDIOCGRAWINFO): {
            hidraw_devinfo info{};
            info.bustype = 3;  // BUS_USB
            info.vendor = static_cast<int16_t>(device->options().device.vid);
            info.product = static_cast<int16_t>(device->options().device.pid);
            fuse_reply_ioctl(req, 0, &info, sizeof info);
            return;
        }
        case 0x04:  // HIDIOCGRAWNAME(len)
            replyText(req, "Tavrin emulated receiver", outSize);
            return;
        case 0x05:  // HIDIOCGRAWPHYS(len)
            replyText(req, "usb-veltrix-bed/input0", outSize);
            return;
        case 0x08:  // HIDIOCGRAWUNIQ(len)
            replyText(req, "", outSize);
            return;
        case 0x06:  // feature reports: the devices served here have none
        case 0x07:
            fuse_reply_err(req, EPIPE);
            return;
        default:
            fuse_reply_err(req, ENOTTY);
    }
}

void opRelease(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    device->release(fi->fh);
    fuse_reply_err(req, 0);
}

// SIGUSR1 unplugs, SIGUSR2 plugs in again; they are taken by a thread of
// their own, since the FUSE loop sits in a read of the FUSE device.
void* signalThread(void* signals) {
    for (int sig; sigwait(static_cast<sigset_t*>(signals), &sig) == 0;) {
        std::lock_guard<std::recursive_mutex> hold(device->lock);
        if (sig == SIGUSR1)
            device->unplug();
        else
            device->replug();
    }
    return nullptr;
}

int usage(const char* what, const char* problem) {
    std::fprintf(stderr, "tavrin-hid: %s: %s (tavrin-hid --help)\n", what, problem);
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc;) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s%s\n模拟选项 / Emulator options:\n%s", HELP, emu::HID_KIND_HELP, emu::EMULATOR_OPTIONS_HELP);
            return 0;
        }
        if (arg == "--mount" || arg == "--mode") {
            if (i + 1 >= argc) return usage(arg.c_str(), "needs a value");
            const char* value = argv[i + 1];
            if (arg == "--mount") {
                options.mountDir = value;
            } else {
                char* end = nullptr;
                const unsigned long mode = std::strtoul(value, &end, 8);
                if (*end != '\0' || *value == '\0') return usage(value, "not a number");
                options.mode = static_cast<mode_t>(mode & 0777);
            }
            i += 2;
            continue;
        }
        const char* error = "unknown option";
        int used = emu::parseHidDeviceOption(argc, argv, i, options.device, &error);
        if (used == 0) used = emu::parseEmulatorOption(argc, argv, i, options.settings, &error);
        if (used <= 0) return usage(argv[i], error);
        i += used;
    }
    if (options.mountDir.empty()) return usage("--mount", "missing");
    if (!options.device.kinds.empty()) options.kind.name = options.device.kinds.back();
    options.kind.descriptor = options.device.descriptor;
    options.kind.reportLen = options.device.reportLen;
    options.kind.padTo = options.device.padTo;
    if (!emu::buildDescriptor(options.kind)) return usage(options.kind.name.c_str(), "unknown device kind");
    if (const char* problem = sm4Setting().problem)
        std::fprintf(stderr, "tavrin-hid: %s is not 32 hex digits; the default is used\n", problem);

    Device served(options);
    device = &served;

    sigset_t plugging;
    sigemptyset(&plugging);
    sigaddset(&plugging, SIGUSR1);
    sigaddset(&plugging, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &plugging, nullptr);
    pthread_t plugger;
    pthread_create(&plugger, nullptr, signalThread, &plugging);

    fuse_lowlevel_ops ops{};
    ops.lookup = opLookup;
    ops.getattr = opGetattr;
    ops.setattr = opSetattr;
    ops.open = opOpen;
    ops.read = opRead;
    ops.write = opWrite;
    ops.poll = opPoll;
    ops.ioctl = opIoctl;
    ops.release = opRelease;
    char program[] = "tavrin-hid";
    char optionFlag[] = "-o";
    char mountOptions[] = "allow_other,default_permissions,fsname=tavrin-hid";
    char* fuseArgv[] = {program, optionFlag, mountOptions, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, fuseArgv);
    fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, nullptr);
    if (session == nullptr || fuse_set_signal_handlers(session) != 0 ||
        fuse_session_mount(session, options.mountDir.c_str()) != 0) {
        std::fprintf(stderr, "tavrin-hid: cannot mount on %s\n", options.mountDir.c_str());
        return 1;
    }
    std::printf("%s/%s\n", options.mountDir.c_str(), NODE_NAME);
    std::fflush(stdout);
    const int status = fuse_session_loop(session);
    fuse_session_unmount(session);
    fuse_remove_signal_handlers(session);
    fuse_session_destroy(session);
    std::fprintf(stderr,
                 "tavrin-hid %s/%s: %ld requests answered; pairing data %s; %zu opens left; %ld writes of another "
                 "length than an output report\n",
                 options.mountDir.c_str(), NODE_NAME, served.requests(), served.paired() ? "present" : "cleared",
                 served.openers(), served.strayWrites());
    return status < 0 ? 1 : 0;
}
