// The notification texts and the dispatcher's processing states. Each side of the reader reports
// its state from its own thread; one lock makes each report's update and decision whole, the work
// a decision asks for (results folder, files, notifications, analysis) takes its turn in the
// notifications' order under that lock and runs in that turn after the lock is released: a library
// that calls back from inside that work, on any thread, never waits on it, and a callback thread
// never waits for the end of a processing.
#include "DeviceService/paravon_notifications.h"

#include <exception>
#include <optional>
#include <utility>

#include <easylogging++.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_fileio.h"
#include "DeviceService/paravon_library_use.h"
#include "DeviceService/paravon_optical.h"
#include "DeviceService/paravon_results_folder.h"
#include "DeviceService/paravon_rfid.h"
#include "common/container/rcl_holder.h"

namespace paravon {
namespace {

constexpr char kOnResultReady[] = "OnResultReady&";
constexpr char kOnResultReadyXml[] = "OnResultReadyXML&";
constexpr char kOnImageReady[] = "OnImageReady&";
constexpr char kOnNotificationOptical[] = "OnNotificationOptical&";
constexpr char kOnNotificationRfid[] = "OnNotificationRFID&";

}  // namespace

std::string ResultReadyText(uint32_t resultType) {
    return kOnResultReady + std::to_string(resultType);
}

std::string ResultReadyXmlText(uint32_t resultType, std::string_view xml) {
    std::string text = kOnResultReadyXml + std::to_string(resultType) + "&";
    text.append(xml);
    return text;
}

std::string ImageReadyText(uint32_t light, uint32_t page) {
    return kOnImageReady + std::to_string(light) + "&" + std::to_string(page);
}

std::vector<std::string> ResultContainerTexts(const TResultContainer& container) {
    const auto type = static_cast<uint32_t>(container.result_type);
    std::vector<std::string> texts{ResultReadyText(type)};
    if (container.XML_length != 0 && container.XML_buffer != nullptr) {
        texts.push_back(
            ResultReadyXmlText(type, std::string_view(container.XML_buffer, container.XML_length)));
    }
    if (container.result_type == ZAVO_ResultType_RawImage) {
        texts.push_back(ImageReadyText(container.light, static_cast<uint32_t>(container.page_idx)));
    }
    return texts;
}

std::optional<std::string> OpticalNotificationText(int64_t code, int64_t value) {
    if (code == kOpticalNotificationVideoFrame) {
        return std::nullopt;
    }
    return kOnNotificationOptical + std::to_string(code) + "&" + std::to_string(value);
}

std::optional<std::string> RfidNotificationText(int64_t code, int64_t value) {
    if (code != kRfidNotificationForwarded) {
        return std::nullopt;
    }
    return kOnNotificationRfid + std::to_string(code) + "&" + std::to_string(value);
}

}  // namespace paravon

namespace {

// The settings that save result images at the end of a processing, each with its output form, in
// the order they are saved.
struct ImageResultForm {
    const char* setting;
    eZAVO_OutputFormat format;
};
constexpr ImageResultForm kImageResultForms[] = {
    {"SaveImages", ZAVO_OutputFormat_ImageFile},
    {"XMLImageResults", ZAVO_OutputFormat_XML},
    {"JSONImageResults", ZAVO_OutputFormat_JSON},
};

}  // namespace

void Paravon::DeviceCb(const std::string& text) {
    events_.Run([this, text] { pushSocket_.Push(text); }, paravon::EventQueue::Light, true);
}

void Paravon::WaitForQueuedEvents() {
    events_.WaitForQueued();
}

std::pair<Paravon::processing_state, Paravon::processing_state> Paravon::ProcessingStates() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return {opticalState_, rfidState_};
}

bool Paravon::StatesEndTheDocument(processing_state optical, processing_state rfid) {
    if (optical == STATE_IDLE) {
        return rfid == STATE_FINISHED;
    }
    return optical == STATE_FINISHED && (rfid == STATE_IDLE || rfid == STATE_FINISHED);
}

bool Paravon::EndsTheDocument(device_type device, processing_state state) const {
    if (device == DEVICE_RFID && state == STATE_RFID_ERROR && opticalState_ == STATE_IDLE) {
        return false;  // it only drops the failed reading's results
    }
    return device == DEVICE_RFID ? StatesEndTheDocument(opticalState_, state)
                                 : StatesEndTheDocument(state, rfidState_);
}

void Paravon::NotifyProcessingStateChanged(device_type device, processing_state state) {
    const std::string folder = state == STATE_STARTED ? GetStoredValue<std::string>("saveResultsPath") : "";
    // The optical results as they stand: those of a processing that ends now.
    const uint64_t results = optical_->ResultsGeneration();
    // Room for the steps the report may ask for, claimed before the decision: a library's thread may
    // wait for it, which it must not do under the state lock. A start asks for light steps only.
    std::optional<paravon::EventQueue::Room> room;
    if (state == STATE_STARTED) {
        room.emplace(events_.MakeRoom((folder.empty() ? 0 : 1) + (device == DEVICE_OPTICAL ? 1 : 0), 0));
    }
    // Room for an end only for a report that ends the document: behind a slow client, a report that
    // ends nothing (an optical end during a chip reading, say) goes on at once.
    std::optional<paravon::EventQueue::Room> endRoom;
    // The turns of the steps decided, taken with the decision: a report decided later, on another
    // thread, comes after them whenever its thread gets to hand them over.
    std::optional<paravon::EventQueue::Place> folderTurn;
    std::optional<paravon::EventQueue::Place> turn;
    bool clear = false;
    bool announceStart = false;
    bool finish = false;
    bool rfidFinished = false;
    uint64_t endResults = results;
    {
        std::unique_lock<std::mutex> lock(stateMutex_);
        if (EndsTheDocument(device, state)) {
            // The room is waited for without the lock, and the states may change meanwhile: the
            // report is decided below on the states as they are then.
            lock.unlock();
            endRoom.emplace(events_.MakeRoom(0, 1));
            lock.lock();
        }
        if (device == DEVICE_RFID && state == STATE_RFID_ERROR && opticalState_ == STATE_IDLE) {
            clear = true;
        } else {
            (device == DEVICE_RFID ? rfidState_ : opticalState_) = state;
            if (!folder.empty()) {
                folderTurn.emplace(events_.TakePlace(*room, paravon::EventQueue::Light));
            }
            if (device == DEVICE_OPTICAL && state == STATE_FINISHED) {
                opticalResults_ = results;
            }
            LOG(DEBUG) << "State [optical]: " << opticalState_;
            LOG(DEBUG) << "State [   RFID]: " << rfidState_;
            finish = StatesEndTheDocument(opticalState_, rfidState_);
            announceStart = device == DEVICE_OPTICAL && opticalState_ == STATE_STARTED;
            if (finish) {
                // The pair is done with: a report that comes in during the end-of-processing work
                // belongs to the next document.
                rfidFinished = rfidState_ == STATE_FINISHED;
                // A chip reading that ends the document later ends it for the optical results the
                // optical side finished with.
                if (opticalState_ == STATE_FINISHED) {
                    endResults = opticalResults_;
                }
                opticalState_ = STATE_IDLE;
                rfidState_ = STATE_IDLE;
                turn.emplace(events_.TakePlace(*endRoom, paravon::EventQueue::Heavy));
            } else if (announceStart) {
                turn.emplace(events_.TakePlace(*room, paravon::EventQueue::Light));
            }
        }
    }
    // What was not taken goes back at once.
    room.reset();
    endRoom.reset();

    if (folderTurn) {
        // After the end of the previous document, and its files still queued written, so none of
        // them lands among the new document's results.
        events_.Run(
            std::move(*folderTurn),
            [this, folder] {
                optical_->fileIo_->Drain();
                paravon::PrepareResultsFolder(folder);
            },
            true);
    }
    if (clear) {
        ClearResultsImpl();
    } else if (announceStart) {
        events_.Run(
            std::move(*turn), [this] { pushSocket_.Push(paravon::kOnProcessingStarted); }, true);
    } else if (finish) {
        FinishProcessing(std::move(*turn), rfidFinished, endResults);
    }
}

void Paravon::FinishProcessing(paravon::EventQueue::Place place, bool rfidFinished, uint64_t generation) {
    // A library's callback thread hands the end over and goes on: the end may wait for a use of
    // either library, which the library holding its own locks there could keep from ending.
    events_.Run(
        std::move(place), [this, rfidFinished, generation] { EndProcessing(rfidFinished, generation); },
        paravon::LibraryUse::MayWaitHere());
}

void Paravon::EndProcessing(bool rfidFinished, uint64_t generation) {
    const ParavonFileIo::Tally saved;
    bool asked = false;
    for (const auto& [setting, format] : kImageResultForms) {
        if (GetStoredValue<bool>(setting)) {
            asked = true;
            SaveImages(format, generation);
        }
    }
    // The client may take the files as soon as it hears of the end.
    optical_->fileIo_->Drain();
    if (asked) {
        std::string names;
        for (const std::string& name : saved.Names()) {
            names += (names.empty() ? "" : ", ") + name;
        }
        LOG(INFO) << "Result files written: " << (names.empty() ? std::string("none") : names);
    }
    LOG(INFO) << "Processing finished";
    DeviceCb(paravon::kOnProcessingFinished);
    CompareResults(rfidFinished, generation);
}

void Paravon::SaveImages(eZAVO_OutputFormat format, std::optional<uint64_t> generation) {
    const std::string folder = GetStoredValue<std::string>("saveResultsPath");
    if (folder.empty()) {
        LOG(WARNING) << "Results path is empty";
        return;
    }
    if (!paravon::IsUsableResultsFolder(folder)) {
        return;
    }
    {
        // "ClearResults" and "Disconnect" wait for this use, so the results checked stay in place for
        // both walks; a processing the library starts meanwhile keeps what it replaced readable.
        const ParavonOptical::LibraryCall use(*optical_);
        const char* droppedBy = generation ? optical_->ResultsDroppedSince(*generation) : nullptr;
        if (droppedBy != nullptr) {
            LOG(WARNING) << "The finished processing's " << RepresentationExtensions.at(format)
                         << " files are not saved: " << droppedBy << " dropped its results";
        } else {
            optical_->SaveRawImages(folder, format);
            optical_->SaveGraphicsImages(folder, format);
        }
    }
    if constexpr (kWithRfidAdapter) {
        if (GetStoredValue<bool>("DoRFID") && rfid_) {
            rfid_->SaveRfidImages(folder, format);
        }
    }
}

void Paravon::CompareResults(bool rfidFinished, uint64_t generation) {
    if (!GetStoredValue<bool>("DoOCRAnalize")) {
        return;
    }
    // The recognition library reads a copy of the chip's texts, taken while the RFID library keeps
    // them in place: no thread holds one library's use while it calls the other (see
    // paravon_library_use.h).
    common::container::RclHolder chip;
    if constexpr (kWithRfidAdapter) {
        if (rfid_ && rfidFinished) {
            const ParavonRFID::LibraryCall use(*rfid_);
            if (const TResultContainer* result =
                    rfid_->CheckRFIDResult(RFID_ResultType_RFID_TextData, 0, 0)) {
                try {
                    chip.addCopy(*result);
                } catch (const std::exception& e) {
                    LOG(WARNING) << "The chip's texts could not be copied for the analysis: " << e.what();
                }
            }
        }
    }
    const TResultContainerList& copied = chip;
    optical_->OCRAnalize(copied.Count != 0 ? copied.List[0].buffer : nullptr, generation);
}

void Paravon::ClearResultsImpl() {
    optical_->ClearResults();
    if constexpr (kWithRfidAdapter) {
        if (rfid_) {
            rfid_->ClearScanResults();
        }
    }
}
