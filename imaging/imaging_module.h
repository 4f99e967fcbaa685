// The imaging library as a processing module of the module command bus: one command loads
// images from files, folders or samples into a result holder, one saves a result list's images
// to a file or a folder. The parameters come as JSON under the member "imaging".
#pragma once

#include <memory>

#include "common/container/rcl_holder.h"
#include "common/modularity/process_function.h"

namespace Json {
class Value;
}

namespace imaging {

// One holder serves every load; concurrent commands on one module object are not supported.
class Imaging : public moduleprocessgl::IProcessFunction {
public:
    Imaging();
    ~Imaging() override;

    // `params` is the input result list (TResultContainerList*), `data` the JSON text. A load
    // sets *out to the module's result list, valid until the next load or the module's end.
    // Results are eQI_Results; commands other than load and save answer 0 and do nothing.
    int process(int command, void* params, char* data, void** out, char** outData) override;

private:
    int load(const Json::Value& parameters, TResultContainerList* input, void** out);
    int save(const Json::Value& parameters, TResultContainerList* input);
    // The module's holder, created when needed and emptied.
    common::container::RclHolder& clearedHolder();
    void* holderList() const;

    std::shared_ptr<common::container::RclHolder> holder_;
};

}  // namespace imaging
