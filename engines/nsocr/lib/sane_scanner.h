// Scanners through SANE. One object per Scan_Create; all SANE calls run on one thread
// owned by this object (SANE backends are not reentrant), other threads post requests
// to it and wait for the answer. Device discovery starts in the constructor and runs in
// the background, because network backends can take seconds.
#pragma once

#include "page.h"

#include <functional>
#include <memory>
#include <string>

namespace nsocr {

class SaneScanners {
public:
    SaneScanners();   // starts the SANE thread: sane_init, then sane_get_devices
    ~SaneScanners();  // cancels and closes any open device, sane_exit, joins the thread

    SaneScanners(const SaneScanners&) = delete;
    SaneScanners& operator=(const SaneScanners&) = delete;

    // Waits for discovery if it has not finished, then gives the devices' "vendor model"
    // names joined by ',' (a comma inside a name becomes a space). 0 or an NSOCR_ERROR_*.
    int enumerate(std::u16string& names);

    // Discovers the devices anew in the background: a scanner switched on since is found,
    // one switched off is gone. The calls below wait for it and then use the new list.
    // 0, or NSOCR_ERROR_SANE when the scanner library is not usable.
    int rediscover();

    // The SANE device name (unique, unlike the display names) of the device at this index.
    // 0, NSOCR_ERROR_NO_SCANNER or another NSOCR_ERROR_*.
    int deviceId(int index, std::u16string& id);

    // The index of the device with this SANE name in the list; NSOCR_ERROR_NO_SCANNER
    // when it is not there.
    int findDevice(const std::u16string& id);

    // Opens the device with this index in the discovered list and keeps it open for the
    // next scan. 0, NSOCR_ERROR_NO_SCANNER (index out of range) or NSOCR_ERROR_SCANNER_OPEN.
    int open(int index);

    // Called on the scanner's thread with each sheet as soon as it is read; it must not keep
    // the pointer. Sheets handed over belong to a scan that may still fail as a whole.
    using SheetFn = std::function<void(PIX*)>;

    // Scans in grey at 300 dpi (or the nearest the device offers) from its default
    // source, every sheet of a feeder, and appends the pages with their resolution.
    // Opens the device first if it is not the open one. 0 or an NSOCR_ERROR_*.
    int scan(int index, Pages& pages, const SheetFn& onSheet = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace nsocr
