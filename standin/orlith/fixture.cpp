// Reading the stand-in's fixture file with RapidJSON. Unknown members are ignored; members of the
// wrong kind keep their defaults, so a fixture names only what a test needs.
#include "standin/orlith/fixture.h"

#include <fstream>
#include <iterator>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace orlith_standin {

namespace {

using Value = rapidjson::Value;

// A JSON object is turned into a Fixture by small readers that look up one key each and write only
// when the value has the expected kind, so the defaults in the structs serve as fallback. Every
// lookup by name goes through this function, whose null for a non-object matters: array elements
// are passed on unchecked, and FindMember may only be called on an object. LoadFixture parses the
// text, fills a local Fixture through these readers and hands it over at the very end.
const Value* member(const Value& object, const char* name) {
    if (!object.IsObject()) {
        return nullptr;
    }
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// Both tests are needed to cover 64 bits: IsInt64 takes negatives and values up to 2^63-1,
// IsUint64 the larger ones that a uint64_t mask may hold. The cast does not check the range of T:
// 4294967296 read into a uint32_t becomes 0, and -1 becomes 4294967295. A number written as 1.0 is
// a double to RapidJSON and leaves the default.
template <class T>
void readInt(const Value& object, const char* name, T& out) {
    if (const Value* v = member(object, name)) {
        if (v->IsInt64()) {
            out = static_cast<T>(v->GetInt64());
        } else if (v->IsUint64()) {
            out = static_cast<T>(v->GetUint64());
        }
    }
}

void readBool(const Value& object, const char* name, bool& out) {
    if (const Value* v = member(object, name); v != nullptr && v->IsBool()) {
        out = v->GetBool();
    }
}

void readText(const Value& object, const char* name, std::string& out) {
    if (const Value* v = member(object, name); v != nullptr && v->IsString()) {
        // The length is passed along because a JSON string may contain a zero character, at which
        // a plain C string would end.
        out.assign(v->GetString(), v->GetStringLength());
    }
}

// Unlike readText, this keeps "not given" apart from "given as empty": an absent key leaves the
// optional without a value, while "" sets it to an empty text.
void readOptionalText(const Value& object, const char* name, std::optional<std::string>& out) {
    if (const Value* v = member(object, name); v != nullptr && v->IsString()) {
        out = std::string(v->GetString(), v->GetStringLength());
    }
}

// A text member, or an array of lines joined with "^" (how MRZ lines travel in one text).
void readLines(const Value& object, const char* name, std::string& out) {
    const Value* v = member(object, name);
    if (v == nullptr) {
        return;
    }
    if (v->IsString()) {
        out.assign(v->GetString(), v->GetStringLength());
    } else if (v->IsArray()) {
        out.clear();
        for (const auto& line : v->GetArray()) {
            if (line.IsString()) {
                // The separator depends on text already collected, not on the array index, so
                // skipped elements leave no stray mark: ["A", 5, "B"] gives A^B.
                if (!out.empty()) {
                    out += '^';
                }
                out.append(line.GetString(), line.GetStringLength());
            }
        }
    }
}

FieldFixture readField(const Value& v) {
    FieldFixture field;
    readInt(v, "fieldType", field.fieldType);
    readText(v, "name", field.name);
    readLines(v, "text", field.text);
    readText(v, "image", field.imageFile);
    // A negative number, or one above 32 bits, is ignored here and leaves -1, the mark for using
    // the pixel count.
    if (const Value* size = member(v, "imageSize"); size != nullptr && size->IsUint()) {
        field.imageSize = size->GetUint();
    }
    readInt(v, "barcodeType", field.barcodeType);
    readInt(v, "result", field.result);
    if (const Value* rect = member(v, "rect"); rect != nullptr && rect->IsArray()) {
        for (const auto& n : rect->GetArray()) {
            // Elements that are not integers are dropped and the rest move up, so [10, "x", 30]
            // gives 10, 30. The length is not checked; whoever reads rect must test its size
            // before indexing.
            if (n.IsInt()) {
                field.rect.push_back(n.GetInt());
            }
        }
    }
    for (const char* source : {"MRZ", "RFID", "Visual", "Barcode"}) {
        std::string text;
        // Presence of the key alone creates the entry: "MRZ": null is stored as an empty text,
        // while a missing key gets no entry in the map. The text is declared inside the loop so
        // that one source's value cannot carry over to the next.
        if (member(v, source) != nullptr) {
            readText(v, source, text);
            field.sources[source] = text;
        }
    }
    if (const Value* matrix = member(v, "matrix"); matrix != nullptr && matrix->IsArray()) {
        for (const auto& n : matrix->GetArray()) {
            if (n.IsUint()) {
                // The cast keeps the low eight bits, so 300 is stored as 44.
                field.matrix.push_back(static_cast<uint8_t>(n.GetUint()));
            }
        }
    }
    return field;
}

// Used for the entries of "results" and for "lexicalAnalysis" alike. All members are read whatever
// the type is, and an element that is not an object gives a result with the default values.
ResultFixture readResult(const Value& v) {
    ResultFixture result;
    readInt(v, "type", result.type);
    readInt(v, "page", result.page);
    readInt(v, "light", result.light);
    if (const Value* fields = member(v, "fields"); fields != nullptr && fields->IsArray()) {
        for (const auto& f : fields->GetArray()) {
            result.fields.push_back(readField(f));
        }
    }
    readInt(v, "checkSums", result.checkSums);
    readInt(v, "textualFilling", result.textualFilling);
    readText(v, "documentName", result.documentName);
    readInt(v, "documentId", result.documentId);
    // IsNumber accepts integers as well, so a probability written as 1 is read as 1.0.
    if (const Value* p = member(v, "probability"); p != nullptr && p->IsNumber()) {
        result.probability = p->GetDouble();
    }
    readInt(v, "documentFormat", result.documentFormat);
    return result;
}

// "a/b.json" gives "a" and "b.json" gives ".". For "/b.json" the slash is at 0, and one character
// is kept so that the root does not turn into an empty name.
std::string folderOf(const std::string& file) {
    const auto slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

std::string ReadWholeFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // On a stream that failed to open, the first iterator already equals the end, which gives the
    // empty string. Binary mode keeps image bytes free of newline translation.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool LoadFixture(const std::string& file, Fixture& fixture, std::string& error) {
    // ReadWholeFile returns an empty text for an unreadable file and for an empty one, so
    // readability is tested separately. An empty file passes here and is reported as a parse error
    // below.
    std::ifstream probe(file, std::ios::binary);
    if (!probe) {
        error = "cannot read fixture " + file;
        return false;
    }
    const std::string text = ReadWholeFile(file);
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        // The parser's message applies only when parsing failed; valid JSON with another root,
        // such as [], is reported as "wrong kind".
        error = std::string("fixture is not a JSON object: ") +
                (doc.HasParseError() ? rapidjson::GetParseError_En(doc.GetParseError()) : "wrong kind");
        return false;
    }
    // Filling a local object leaves the caller's fixture unchanged on the failures above, and a
    // reused one keeps no values from an earlier load.
    Fixture f;
    f.folder = folderOf(file);
    readInt(doc, "version", f.version);
    if (const Value* devices = member(doc, "devices"); devices != nullptr && devices->IsArray()) {
        for (const auto& d : devices->GetArray()) {
            DeviceFixture device;
            readText(d, "name", device.name);
            readInt(d, "deviceType", device.deviceType);
            readInt(d, "serialNumber", device.serialNumber);
            readInt(d, "features", device.features);
            readInt(d, "lights", device.lights);
            readInt(d, "videoModes", device.videoModes);
            readInt(d, "labelSerialNumber", device.labelSerialNumber);
            readText(d, "labelSerialNumberText", device.labelSerialNumberText);
            // Added even if the element was no object, so devices keep the positions they have in
            // the file.
            f.devices.push_back(device);
        }
    }
    readInt(doc, "capabilities", f.capabilities);
    readInt(doc, "authCapabilities", f.authCapabilities);
    if (const Value* lights = member(doc, "lights"); lights != nullptr && lights->IsArray()) {
        for (const auto& l : lights->GetArray()) {
            if (l.IsUint()) {
                f.lights.push_back(l.GetUint());
            }
        }
    }
    if (const Value* formats = member(doc, "graphicFormats"); formats != nullptr && formats->IsArray()) {
        for (const auto& g : formats->GetArray()) {
            if (g.IsString()) {
                f.graphicFormats.emplace_back(g.GetString(), g.GetStringLength());
            }
        }
    }
    readInt(doc, "videoMode", f.videoMode);
    readInt(doc, "lowLight", f.lowLight);
    if (const Value* batteries = member(doc, "batteries"); batteries != nullptr && batteries->IsArray()) {
        for (const auto& b : batteries->GetArray()) {
            if (b.IsInt()) {
                f.batteries.push_back(b.GetInt());
            }
        }
    }
    readBool(doc, "calibrated", f.calibrated);
    readOptionalText(doc, "databaseInfo", f.databaseInfo);
    readOptionalText(doc, "customProcessAnswer", f.customProcessAnswer);
    readInt(doc, "connectResult", f.connectResult);
    readInt(doc, "customProcessResult", f.customProcessResult);
    readInt(doc, "portraitAnalyzeResult", f.portraitAnalyzeResult);
    readInt(doc, "snapshotResult", f.snapshotResult);
    readBool(doc, "scanningNotice", f.scanningNotice);
    readBool(doc, "connectNotices", f.connectNotices);
    readBool(doc, "documentOnConnect", f.documentOnConnect);
    readBool(doc, "asyncFinish", f.asyncFinish);
    readBool(doc, "nullResult", f.nullResult);
    if (const Value* notices = member(doc, "processingNotices"); notices != nullptr && notices->IsArray()) {
        for (const auto& n : notices->GetArray()) {
            // The order of the tests matters: Size and the index operator may only be used on an
            // array, and the elements only once there are two. An entry such as [1, 2, 3] is
            // skipped.
            if (n.IsArray() && n.Size() == 2 && n[0].IsInt64() && n[1].IsInt64()) {
                f.processingNotices.emplace_back(n[0].GetInt64(), n[1].GetInt64());
            }
        }
    }
    readInt(doc, "missingStatus", f.missingStatus);
    readInt(doc, "selfProcessingEveryMs", f.selfProcessingEveryMs);
    readInt(doc, "freeDelayMs", f.freeDelayMs);
    readBool(doc, "lockAroundCallbacks", f.lockAroundCallbacks);
    if (const Value* pages = member(doc, "pages"); pages != nullptr && pages->IsArray()) {
        for (const auto& p : pages->GetArray()) {
            PageFixture page;
            if (const Value* images = member(p, "images"); images != nullptr && images->IsArray()) {
                for (const auto& image : images->GetArray()) {
                    uint32_t light = 0;
                    std::string name;
                    readInt(image, "light", light);
                    readText(image, "file", name);
                    // Light 0 and an empty name are what the locals hold when a member is missing,
                    // so an image needs both. If a light is repeated on a page, the last file
                    // wins.
                    if (light != 0 && !name.empty()) {
                        page.images[light] = name;
                    }
                }
            }
            // A page without images is still added; dropping it would shift the index of the pages
            // after it.
            f.pages.push_back(page);
        }
    }
    if (const Value* results = member(doc, "results"); results != nullptr && results->IsArray()) {
        for (const auto& r : results->GetArray()) {
            f.results.push_back(readResult(r));
        }
    }
    // The object test keeps "lexicalAnalysis": null from producing a result made of defaults; the
    // optional then stays empty.
    if (const Value* lex = member(doc, "lexicalAnalysis"); lex != nullptr && lex->IsObject()) {
        f.lexicalAnalysis = readResult(*lex);
        // Set after reading, so a "type" given in the fixture has no effect here.
        f.lexicalAnalysis->type = 15;
    }
    fixture = std::move(f);
    return true;
}

}  // namespace orlith_standin
