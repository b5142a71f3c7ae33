// The engine behind the C ABI: its handles (configuration, OCR, the one image, scanners,
// blocks), the kept recognition worker and the current recognition job. Not thread-safe by
// itself: the ABI layer holds one mutex around every call and releases it only around the
// long waits (scanning, a synchronous job), for which it takes shared references first.
#pragma once

#include "ocr_job.h"
#include "page.h"

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nsocr {

class SaneScanners;

class Engine {
public:
    // Starts the worker and waits for its data: nullptr and `error` set on failure.
    static std::unique_ptr<Engine> create(int& error);
    ~Engine();  // stops a running job at once, ends the worker, releases everything

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    int cfg() const { return cfg_; }
    int ocr() const { return ocr_; }
    int img() const { return img_; }

    // Scanners
    int addScanner(std::shared_ptr<SaneScanners> s);
    std::shared_ptr<SaneScanners> scanner(int handle) const;
    std::shared_ptr<SaneScanners> removeScanner(int handle);

    // The image
    Pages& pages() { return pages_; }
    void unload();

    // Recognition. startJob: 0 and `job` set, or an error.
    int startJob(std::shared_ptr<OcrJob>& job);
    std::shared_ptr<OcrJob> job() const { return job_; }

    // Blocks of the last job that succeeded.
    int blockCount();
    int block(int index, int& handle);
    const std::u16string* blockText(int handle) const;

private:
    Engine();
    void dropBlocks();
    void materialiseBlocks();

    const int cfg_, ocr_, img_;
    Pages pages_;
    std::map<int, std::shared_ptr<SaneScanners>> scanners_;

    std::shared_ptr<WorkerSlot> slot_ = std::make_shared<WorkerSlot>();
    std::shared_ptr<OcrJob> job_;
    std::thread jobThread_;
    std::uint32_t lastJobId_ = 0;

    std::shared_ptr<OcrJob> blocksOf_;  // the job whose blocks have handles (or were dropped)
    std::vector<int> blockHandles_;
    std::map<int, std::u16string> blocks_;
};

}  // namespace nsocr
