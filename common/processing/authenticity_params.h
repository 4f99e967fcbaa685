// Settles the two ways a request chooses its authenticity checks, the "processAuth" mask and the
// named switches of "authParams", into the mask alone, with "checkAuth" made explicit.
#pragma once

namespace Json {
class Value;
}

namespace processparams {

// Rewrites the "processParam" object in place. A value of the wrong JSON type raises jsoncpp's
// logic error, which is not caught; changes made before it stay.
void authParamsToProcessAuth(Json::Value& processParam);

}  // namespace processparams
