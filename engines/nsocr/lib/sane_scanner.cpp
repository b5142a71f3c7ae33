// SANE is process-global (sane_init/sane_exit) and its backends are not reentrant, so the
// process has one SANE session: one thread that makes every sane_* call, shared by all
// SaneScanners objects and counted by them. The first object starts it (sane_init), the
// last one ends it (sane_exit, join). Each object posts its requests to that thread and
// waits for the answer; the open device and the discovered list belong to the object.
#include "sane_scanner.h"

#include "nsocr.h"
#include "sane_image.h"
#include "sane_options.h"
#include "scanner_names.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <semaphore>
#include <thread>
#include <utility>
#include <vector>

namespace nsocr {

namespace {

constexpr int kDpi = 300;

// The process's SANE session: a thread with a queue of tasks.
class SaneThread {
public:
    // The running session, started if there is none. Throws if no thread can be started.
    static std::shared_ptr<SaneThread> acquire()
    {
        // Never destroyed: objects held in other statics may end after this file's statics.
        static auto* const mutex = new std::mutex;
        static auto* const current = new std::weak_ptr<SaneThread>;
        std::lock_guard lock(*mutex);
        std::shared_ptr<SaneThread> session = current->lock();
        if (!session) {
            session = std::make_shared<SaneThread>();
            *current = session;
        }
        return session;
    }

    SaneThread()
    {
        // A session that is still ending must finish sane_exit before this one's sane_init.
        lifetime().acquire();
        try {
            thread_ = std::thread([this] { run(); });
        } catch (...) {
            lifetime().release();
            throw;
        }
    }

    ~SaneThread()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    SaneThread(const SaneThread&) = delete;
    SaneThread& operator=(const SaneThread&) = delete;

    // Runs task on the SANE thread later.
    void post(std::function<void()> task)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

    // Runs f on the SANE thread and gives its result; an exception of f is rethrown here.
    template <class F>
    auto call(F f) -> decltype(f())
    {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }

    // On the SANE thread only: whether sane_init succeeded.
    bool ready() const { return initStatus_ == SANE_STATUS_GOOD; }

private:
    static std::binary_semaphore& lifetime()
    {
        static auto* const sem = new std::binary_semaphore{1};  // never destroyed, as above
        return *sem;
    }

    void run()
    {
        SANE_Int version = 0;
        initStatus_ = sane_init(&version, nullptr);
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (queue_.empty()) break;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            try {
                task();
            } catch (...) {
                // Tasks report their own failures; nothing may end this thread early.
            }
        }
        if (ready()) sane_exit();
        lifetime().release();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    SANE_Status initStatus_ = SANE_STATUS_INVAL;  // SANE thread only
    std::thread thread_;
};

// An open device: cancelled, then closed, when released. Used on the SANE thread only.
struct SaneCloser {
    void operator()(SANE_Handle h) const noexcept
    {
        sane_cancel(h);
        sane_close(h);
    }
};
using DeviceHandle = std::unique_ptr<void, SaneCloser>;

struct Device {
    std::string name, vendor, model;
};

// --- Options of an open device (SANE thread) ---

std::optional<SANE_Int> findOption(SANE_Handle h, const char* name)
{
    SANE_Int count = 0;
    if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return std::nullopt;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> getString(SANE_Handle h, SANE_Int index)
{
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, index);
    if (!d || d->type != SANE_TYPE_STRING || d->size <= 0) return std::nullopt;
    std::vector<char> buf(static_cast<size_t>(d->size) + 1, '\0');
    if (sane_control_option(h, index, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
        return std::nullopt;
    return std::string(buf.data());
}

std::vector<std::string> stringList(const SANE_Option_Descriptor& d)
{
    std::vector<std::string> values;
    if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST && d.constraint.string_list)
        for (const SANE_String_Const* s = d.constraint.string_list; *s; ++s) values.emplace_back(*s);
    return values;
}

void setGreyMode(SANE_Handle h)
{
    const std::optional<SANE_Int> index = findOption(h, SANE_NAME_SCAN_MODE);
    if (!index) return;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, *index);
    if (!d || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap)) return;
    const std::optional<std::string> mode = pickGreyMode(stringList(*d));
    if (!mode || mode->size() >= static_cast<size_t>(d->size)) return;
    std::vector<char> buf(static_cast<size_t>(d->size), '\0');
    std::memcpy(buf.data(), mode->c_str(), mode->size());
    sane_control_option(h, *index, SANE_ACTION_SET_VALUE, buf.data(), nullptr);  // else the default mode
}

bool isResolutionOption(const SANE_Option_Descriptor* d)
{
    return d && (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) && d->size == sizeof(SANE_Word);
}

// Sets the resolution nearest to kDpi and gives the one the device took; 0 if unknown.
int setResolution(SANE_Handle h)
{
    const std::optional<SANE_Int> index = findOption(h, SANE_NAME_SCAN_RESOLUTION);
    if (!index) return 0;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, *index);
    if (!isResolutionOption(d)) return 0;
    if (SANE_OPTION_IS_SETTABLE(d->cap)) {
        SANE_Word value = pickResolution(*d, kDpi);
        sane_control_option(h, *index, SANE_ACTION_SET_VALUE, &value, nullptr);
    }
    d = sane_get_option_descriptor(h, *index);  // setting may have reloaded the options
    SANE_Word actual = 0;
    if (!isResolutionOption(d) || sane_control_option(h, *index, SANE_ACTION_GET_VALUE, &actual, nullptr) != SANE_STATUS_GOOD)
        return 0;
    return resolutionDpi(*d, actual);
}

bool feederSelected(SANE_Handle h)
{
    const std::optional<SANE_Int> index = findOption(h, SANE_NAME_SCAN_SOURCE);
    if (!index) return false;
    const std::optional<std::string> source = getString(h, *index);
    return source && isFeederSource(*source);
}

// --- Reading (SANE thread) ---

// Reads the frame sane_start began, up to SANE_STATUS_EOF.
SANE_Status readFrame(SANE_Handle h, SaneFrame& frame)
{
    const SANE_Parameters& p = frame.params;
    if (p.lines > 0 && p.bytes_per_line > 0)
        frame.data.reserve(static_cast<size_t>(p.lines) * static_cast<size_t>(p.bytes_per_line));
    std::vector<SANE_Byte> buf(64 * 1024);
    for (;;) {
        SANE_Int len = 0;
        const SANE_Status st = sane_read(h, buf.data(), static_cast<SANE_Int>(buf.size()), &len);
        if (st == SANE_STATUS_EOF) return SANE_STATUS_GOOD;
        if (st != SANE_STATUS_GOOD) return st;
        if (len > 0) frame.data.insert(frame.data.end(), buf.begin(), buf.begin() + len);
    }
}

enum class Sheet { Page, NoMore, Failed };

// Scans one sheet: sane_start and every frame of its image. The first sheet of a scan
// must be there; after it, an empty feeder ends the scan.
Sheet scanSheet(SANE_Handle h, bool first, int dpi, Pages& pages)
{
    std::vector<SaneFrame> frames;
    for (;;) {
        const SANE_Status st = sane_start(h);
        if (frames.empty() && !first && (st == SANE_STATUS_NO_DOCS || st == SANE_STATUS_EOF)) return Sheet::NoMore;
        if (st != SANE_STATUS_GOOD) return Sheet::Failed;
        SaneFrame& frame = frames.emplace_back();
        if (sane_get_parameters(h, &frame.params) != SANE_STATUS_GOOD) return Sheet::Failed;
        const SANE_Status read = readFrame(h, frame);
        // Some feeders tell that they are empty only when the next sheet is read.
        if (read == SANE_STATUS_NO_DOCS && !first && frames.size() == 1 && frame.data.empty()) return Sheet::NoMore;
        if (read != SANE_STATUS_GOOD) return Sheet::Failed;
        if (frame.params.last_frame) break;
        if (frames.size() >= 3) return Sheet::Failed;
    }
    PixPtr page = pageFromFrames(frames, dpi);
    if (!page) return Sheet::Failed;
    pages.push_back(std::move(page));
    return Sheet::Page;
}

// Scans every sheet into pages; all of them or none.
int scanDevice(SANE_Handle h, Pages& pages, const SaneScanners::SheetFn& onSheet)
{
    setGreyMode(h);
    const int dpi = setResolution(h);
    const bool feeder = feederSelected(h);
    Pages scanned;
    for (bool first = true;; first = false) {
        const Sheet sheet = scanSheet(h, first, dpi, scanned);
        if (sheet == Sheet::Failed) {
            sane_cancel(h);
            return NSOCR_ERROR_SCAN_FAILED;
        }
        if (sheet == Sheet::Page && onSheet) onSheet(scanned.back().get());
        if (sheet == Sheet::NoMore || !feeder) break;
    }
    sane_cancel(h);
    for (PixPtr& page : scanned) pages.push_back(std::move(page));
    return 0;
}

int errorOf(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        return NSOCR_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        return NSOCR_ERROR_INTERNAL;
    }
}

}  // namespace

// One discovery's answer: 0 and the devices, or an NSOCR_ERROR_*.
struct Discovery {
    int status = NSOCR_ERROR_SANE;
    std::shared_ptr<const std::vector<Device>> devices;
};

struct SaneScanners::Impl {
    std::shared_ptr<SaneThread> sane;

    // The latest discovery; replaced (on the SANE thread) when the devices are discovered anew.
    mutable std::mutex discoveryMutex;
    std::shared_future<Discovery> discovered;

    // SANE thread only.
    DeviceHandle handle;
    std::string openName;  // SANE name of the open device

    std::shared_future<Discovery> latest() const
    {
        std::lock_guard lock(discoveryMutex);
        return discovered;
    }
    // Makes a new discovery the latest one and runs it on the SANE thread.
    void startDiscovery();
    void discover(std::promise<Discovery>& done) const;
    Discovery waitForDevices() const;
    int openOnThread(const std::vector<Device>& devices, int index);
    int scanOnThread(const std::vector<Device>& devices, int index, Pages& pages, const SheetFn& onSheet);
};

void SaneScanners::Impl::startDiscovery()
{
    auto done = std::make_shared<std::promise<Discovery>>();
    {
        std::lock_guard lock(discoveryMutex);
        discovered = done->get_future().share();
    }
    sane->post([this, done] { discover(*done); });
}

void SaneScanners::Impl::discover(std::promise<Discovery>& done) const
{
    Discovery result;
    try {
        const SANE_Device** list = nullptr;
        if (sane->ready() && sane_get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD && list) {
            // The list is SANE's until the next sane_get_devices: keep copies.
            auto devices = std::make_shared<std::vector<Device>>();
            for (const SANE_Device** d = list; *d; ++d)
                devices->push_back({(*d)->name ? (*d)->name : "", (*d)->vendor ? (*d)->vendor : "",
                                    (*d)->model ? (*d)->model : ""});
            result = {0, std::move(devices)};
        }
    } catch (...) {
        result = {errorOf(std::current_exception()), nullptr};
    }
    done.set_value(std::move(result));
}

Discovery SaneScanners::Impl::waitForDevices() const
{
    const std::shared_future<Discovery> done = latest();  // a copy per caller thread
    if (!sane || !done.valid()) return {};
    Discovery found = done.get();
    if (found.status == 0 && !found.devices) found.status = NSOCR_ERROR_SANE;
    return found;
}

int SaneScanners::Impl::openOnThread(const std::vector<Device>& devices, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= devices.size()) return NSOCR_ERROR_NO_SCANNER;
    const std::string& name = devices[static_cast<size_t>(index)].name;
    if (handle && openName == name) return 0;
    handle.reset();  // one device at a time: some backends allow only one open handle
    openName.clear();
    SANE_Handle h = nullptr;
    if (sane_open(name.c_str(), &h) != SANE_STATUS_GOOD || !h) return NSOCR_ERROR_SCANNER_OPEN;
    handle.reset(h);
    openName = name;
    return 0;
}

int SaneScanners::Impl::scanOnThread(const std::vector<Device>& devices, int index, Pages& pages,
                                     const SheetFn& onSheet)
{
    const int opened = openOnThread(devices, index);
    if (opened != 0) return opened;
    int result = NSOCR_ERROR_INTERNAL;
    try {
        result = scanDevice(handle.get(), pages, onSheet);
    } catch (...) {
        handle.reset();  // out of memory mid-scan: the device must not stay in a scan
        openName.clear();
        throw;
    }
    if (result != 0) {
        handle.reset();  // a device that failed is opened afresh for the next scan
        openName.clear();
    }
    return result;
}

SaneScanners::SaneScanners()
{
    try {
        d = std::make_unique<Impl>();
        d->sane = SaneThread::acquire();
        d->startDiscovery();
    } catch (...) {
        // Left without a session (or without an object): every call answers NSOCR_ERROR_SANE.
        if (d) d->sane.reset();
    }
}

SaneScanners::~SaneScanners()
{
    if (!d || !d->sane) return;
    try {
        // Queued after every discovery, so they have finished when the device is closed.
        d->sane->call([impl = d.get()] {
            impl->handle.reset();
            impl->openName.clear();
        });
    } catch (...) {
        // Nothing could be posted: leave the device to sane_exit, but let the discovery,
        // which uses this object, finish first.
        d->latest().wait();
    }
    d->sane.reset();  // the last object ends the session: sane_exit, join
}

int SaneScanners::rediscover()
{
    try {
        if (!d || !d->sane) return NSOCR_ERROR_SANE;
        // Decided on the SANE thread, after whatever runs there now: a session whose
        // sane_init failed stays unusable, and the new discovery is queued behind this check.
        return d->sane->call([impl = d.get()] {
            if (!impl->sane->ready()) return NSOCR_ERROR_SANE;
            impl->startDiscovery();
            return 0;
        });
    } catch (...) {
        return errorOf(std::current_exception());
    }
}

int SaneScanners::enumerate(std::u16string& names)
{
    try {
        if (!d) return NSOCR_ERROR_SANE;
        const Discovery found = d->waitForDevices();
        if (found.status != 0) return found.status;
        std::vector<std::pair<std::string, std::string>> vendorModel;
        for (const Device& dev : *found.devices) {
            const bool unnamed = dev.vendor.empty() && dev.model.empty();
            vendorModel.emplace_back(dev.vendor, unnamed ? dev.name : dev.model);
        }
        names = joinScannerNames(vendorModel);
        return 0;
    } catch (...) {
        return errorOf(std::current_exception());
    }
}

int SaneScanners::deviceId(int index, std::u16string& id)
{
    try {
        if (!d) return NSOCR_ERROR_SANE;
        const Discovery found = d->waitForDevices();
        if (found.status != 0) return found.status;
        if (index < 0 || static_cast<size_t>(index) >= found.devices->size()) return NSOCR_ERROR_NO_SCANNER;
        id = decodeSaneString((*found.devices)[static_cast<size_t>(index)].name);
        return 0;
    } catch (...) {
        return errorOf(std::current_exception());
    }
}

int SaneScanners::findDevice(const std::u16string& id)
{
    try {
        if (!d) return NSOCR_ERROR_SANE;
        const Discovery found = d->waitForDevices();
        if (found.status != 0) return found.status;
        for (size_t i = 0; i < found.devices->size(); ++i)
            if (decodeSaneString((*found.devices)[i].name) == id) return static_cast<int>(i);
        return NSOCR_ERROR_NO_SCANNER;
    } catch (...) {
        return errorOf(std::current_exception());
    }
}

int SaneScanners::open(int index)
{
    try {
        if (!d) return NSOCR_ERROR_SANE;
        const Discovery found = d->waitForDevices();
        if (found.status != 0) return found.status;
        return d->sane->call(
            [impl = d.get(), devices = found.devices, index] { return impl->openOnThread(*devices, index); });
    } catch (...) {
        return errorOf(std::current_exception());
    }
}

int SaneScanners::scan(int index, Pages& pages, const SheetFn& onSheet)
{
    try {
        if (!d) return NSOCR_ERROR_SANE;
        const Discovery found = d->waitForDevices();
        if (found.status != 0) return found.status;
        Pages scanned;
        const int result = d->sane->call([impl = d.get(), devices = found.devices, index, &scanned, &onSheet] {
            return impl->scanOnThread(*devices, index, scanned, onSheet);
        });
        if (result != 0) return result;
        pages.reserve(pages.size() + scanned.size());
        for (PixPtr& page : scanned) pages.push_back(std::move(page));
        return 0;
    } catch (...) {
        return errorOf(std::current_exception());
    }
}

}  // namespace nsocr
