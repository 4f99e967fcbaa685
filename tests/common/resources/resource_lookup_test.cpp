// The resource lookup over a private data folder: the order of the sources (result lists, db.dat
// and resource.dat in ZIP and compound-file form, disk), the candidate paths of each archive, the
// request forms, misses and damaged archives, the log lines of every step, the requests written
// for the module bus, and the ZIP entry of an archive that is itself a resource file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <json/value.h>

#include "common/modularity/module_orchestrator.h"
#include "common/resources/resource_lookup_details.h"
#include "common/resources/resource_test_support.h"

namespace {

using paravon_test::byteArray;
using paravon_test::Bytes;
using paravon_test::oleOf;
using paravon_test::ResourceTest;
using paravon_test::zipOf;

constexpr const char* kGetFileTag = "common::resources::getFile()";
constexpr const char* kResourceTag = "::getFileFromResource()";
constexpr const char* kDiskTag = "::getFileFromDisk()";

// The command-style lookup of a request text.
int lookup(const std::string& request, common::container::RclHolder& holder,
           TResultContainerList* rcl = nullptr) {
    std::string text = request;
    void* list = nullptr;
    return common::resources::getFile(rcl, text.data(), &list, nullptr, holder);
}

// The bytes of every byte-array container of the holder, in order.
std::vector<std::string> contents(const common::container::RclHolder& holder) {
    std::vector<std::string> texts;
    for (const TResultContainer* c : holder.getRcList(ZAVO_ResultType_Internal_ByteArray)) {
        texts.emplace_back(static_cast<const char*>(c->buffer), c->buf_length);
    }
    return texts;
}

std::string highTier(const std::string& name, TResultContainerList* rcl = nullptr) {
    std::string out = "left over";
    EXPECT_EQ(common::resources::getFile(rcl, name, out), 0);
    return out;
}

// A single-entry ZIP archive whose central directory claims a name running past the end, which
// the ZIP reader refuses by throwing.
Bytes damagedZip(const std::string& name, const std::string& content) {
    Bytes bytes = zipOf({{name, content}});
    paravon_test::patch16(bytes, paravon_test::endRecordOffset(bytes) - (46 + name.size()) + 28, 0xFFFF);
    return bytes;
}

TEST_F(ResourceTest, SourcesAreSearchedInTheirOrder) {
    const std::string name = "Table.json";
    enum Archive { none, zip, ole, oleWithout };
    struct Case {
        const char* name;
        bool storeList, callerList;
        Archive db, resource;
        std::vector<std::string> expected;  // what the command-style lookup hands over, in order
        const char* line;                   // the last line of the lookup
    };
    const Case cases[] = {
        {"every source: both lists, the store's first",
         true,
         true,
         zip,
         zip,
         {"store list", "caller list"},
         "File Table.json found in Rcl"},
        {"caller list over db.dat", false, true, zip, zip, {"caller list"}, "File Table.json found in Rcl"},
        {"db.dat (ZIP) over resource.dat",
         false,
         false,
         zip,
         zip,
         {"db.dat zip"},
         "File Table.json found in resource"},
        {"db.dat (OLE2) over resource.dat",
         false,
         false,
         ole,
         zip,
         {"db.dat ole"},
         "File Table.json found in resource"},
        {"resource.dat (ZIP) alone",
         false,
         false,
         none,
         zip,
         {"resource.dat zip"},
         "File Table.json found in resource"},
        {"resource.dat (OLE2) alone",
         false,
         false,
         none,
         ole,
         {"resource.dat ole"},
         "File Table.json found in resource"},
        // Each compound file has a storage of its own, so the second one is read for what it holds.
        {"db.dat (OLE2) without it, resource.dat (OLE2) with it",
         false,
         false,
         oleWithout,
         ole,
         {"resource.dat ole"},
         "File Table.json found in resource"},
        {"nowhere", false, false, oleWithout, none, {}, "File Table.json not found."},
    };
    const Bytes storeZip = zipOf({{name, "store list"}});
    const Bytes callerZip = zipOf({{name, "caller list"}});
    std::vector<TResultContainer> storeRecords = {byteArray(storeZip)};
    TResultContainerList storeList{1, storeRecords.data()};
    std::vector<TResultContainer> callerRecords = {byteArray(callerZip)};
    TResultContainerList callerList{1, callerRecords.data()};
    const auto write = [&](const std::string& file, Archive kind, const std::string& content) {
        std::filesystem::remove(inAppData(file));
        if (kind == zip) {
            put(inAppData(file), zipOf({{"other.json", "x"}, {name, content + " zip"}}));
        } else if (kind == ole) {
            put(inAppData(file), oleOf({{"other.json", "x"}, {name, content + " ole"}}));
        } else if (kind == oleWithout) {
            put(inAppData(file), oleOf({{"other.json", "x"}}));
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paravon_test::resetResourceState();
        write("db.dat", c.db, "db.dat");
        write("resource.dat", c.resource, "resource.dat");
        common::resources::setRclResources(c.storeList ? &storeList : nullptr);
        TResultContainerList* rcl = c.callerList ? &callerList : nullptr;
        writer_->clear();

        common::container::RclHolder holder;
        EXPECT_EQ(lookup(name, holder, rcl), c.expected.empty() ? 2 : 0);
        EXPECT_EQ(contents(holder), c.expected);
        ASSERT_FALSE(info(kGetFileTag).empty());
        EXPECT_EQ(info(kGetFileTag).back(), c.line);
        // The high tier hands over the first of them, or nothing.
        EXPECT_EQ(highTier(name, rcl), c.expected.empty() ? std::string() : c.expected.front());
        common::resources::setRclResources(nullptr);
    }
}

TEST_F(ResourceTest, FileOnDiskIsFoundLastByItsPath) {
    const std::string path = inWork("disk.json");
    put(path, paravon_test::bytesOf("on disk"));
    common::resources::checkDataBase();
    writer_->clear();
    common::container::RclHolder holder;
    EXPECT_EQ(lookup(path, holder), 0);
    EXPECT_EQ(contents(holder), std::vector<std::string>{"on disk"});
    EXPECT_EQ(info(kDiskTag), (std::vector<std::string>{"Try load resource '" + path + "'...",
                                                        "Resource '" + path + "' found in: '" + path + "'"}));
    EXPECT_EQ(info(kGetFileTag).back(), "File " + path + " found on disk");

    // An archive that holds the name is asked first, and the disk is then never looked at.
    put(inAppData("resource.dat"), zipOf({{path, "in archive"}}));
    writer_->clear();
    EXPECT_EQ(lookup(path, holder), 0);
    EXPECT_EQ(contents(holder), std::vector<std::string>{"in archive"});
    EXPECT_TRUE(info(kDiskTag).empty());
}

TEST_F(ResourceTest, AMissAnswersTwoAndLogsEveryStep) {
    common::container::RclHolder holder;
    // A holder that held something is emptied by the lookup.
    const Bytes earlier = zipOf({{"a", "b"}});
    holder.addCopy(byteArray(earlier));
    EXPECT_EQ(lookup("Missing.json", holder), 2);
    EXPECT_EQ(contents(holder), std::vector<std::string>{});

    // The first archive search runs the database check, whose own lookup of db.json comes first.
    const std::string updates = "SDK update path: '" + appData() + "updates/bin'";
    const std::string data = "SDK data path: '" + appData() + "'";
    const std::vector<std::string> expected = {
        "common::resources::getFile()|Try load: Missing.json",
        "common::resources::getFile()|Try load: db.json",
        "::getFileFromResource()|looking in db.dat...",
        "::getFileFromResource()|looking in resource.dat...",
        "::getFileFromResource()|" + updates,
        "::getFileFromResource()|" + data,
        "::getFileFromDisk()|Try load resource 'db.json'...",
        "::getFileFromDisk()|Resource 'db.json' is not found",
        "common::resources::getFile()|File db.json not found.",
        "common::resources::checkDataBase()|absent db.dat info file",
        "::getFileFromResource()|looking in db.dat...",
        "::getFileFromResource()|looking in resource.dat...",
        "::getFileFromResource()|" + updates,
        "::getFileFromResource()|" + data,
        "::getFileFromDisk()|Try load resource 'Missing.json'...",
        "::getFileFromDisk()|Resource 'Missing.json' is not found",
        "common::resources::getFile()|File Missing.json not found.",
    };
    std::vector<std::string> written;
    for (const auto& line : writer_->lines()) {
        EXPECT_EQ(line.level, common::log::level::Info);
        written.push_back(line.tag + "|" + line.text);
    }
    EXPECT_EQ(written, expected);
    EXPECT_EQ(common::resources::getDBUnpackStatus(), "db.dat is absent");

    // The high tier gives an empty text and still answers 0; no data pointer is handed out.
    unsigned char* pointer = reinterpret_cast<unsigned char*>(&holder);
    std::size_t size = 7;
    std::string out = "left over";
    EXPECT_EQ(common::resources::getFile(nullptr, "Missing.json", &pointer, size, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(ResourceTest, RequestNamesTheFileAsJsonOrAsPlainText) {
    put(inAppData("db.dat"), zipOf({{"ConvertCase.json", "case table"}}));
    common::resources::checkDataBase();
    struct Case {
        const char* request;
        int result;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"{\"fileName\": \"ConvertCase.json\"}",
         0,
         {"Try load: ConvertCase.json", "File ConvertCase.json found in resource"}},
        {"ConvertCase.json", 0, {"Try load: ConvertCase.json", "File ConvertCase.json found in resource"}},
        {"{\"fileName\": \"\"}", 2, {"Error: file name is empty!"}},
        {"{\"other\": \"ConvertCase.json\"}", 2, {"Error: file name is empty!"}},
        {"{\"fileName\": 5}", 2, {"Error: file name is empty!"}},
        {"", 2, {"Error: file name is empty!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        writer_->clear();
        common::container::RclHolder holder;
        void* list = nullptr;
        std::string request = c.request;
        EXPECT_EQ(common::resources::getFile(nullptr, request.data(), &list, nullptr, holder), c.result);
        // The out-list is the holder's own list, also when nothing was found.
        EXPECT_EQ(list, &static_cast<const TResultContainerList&>(holder));
        EXPECT_EQ(contents(holder),
                  c.result == 0 ? std::vector<std::string>{"case table"} : std::vector<std::string>{});
        EXPECT_EQ(info(kGetFileTag), c.lines);
    }

    writer_->clear();
    common::container::RclHolder holder;
    void* list = &holder;
    EXPECT_EQ(common::resources::getFile(nullptr, nullptr, &list, nullptr, holder), 2);
    EXPECT_EQ(list, &holder);  // untouched without a request
    EXPECT_EQ(info(kGetFileTag), std::vector<std::string>{"Error: file name not defined!"});
}

TEST_F(ResourceTest, NamesWithJsonSyntaxAskForExactlyThatName) {
    // The high tier writes the name as one JSON string, so quotes and backslashes stay in it.
    const std::string odd = "odd\"name\\x.json";
    const std::string injected = "x\",\"fileName\":\"Other.json";
    const Bytes archive =
        zipOf({{odd, "odd file"}, {"Other.json", "other file"}, {injected, "injected file"}});
    std::vector<TResultContainer> records = {byteArray(archive)};
    TResultContainerList list{1, records.data()};
    EXPECT_EQ(highTier(odd, &list), "odd file");
    EXPECT_EQ(highTier(injected, &list), "injected file");
    EXPECT_EQ(info(kGetFileTag).front(), "Try load: " + odd);
}

TEST_F(ResourceTest, DatabasePathDecidesWhereDbDatIsTaken) {
    const std::string folder = folder_.file("database");
    put(inAppData("db.dat"), zipOf({{"t.json", "data folder"}}));
    put(folder + "/db.dat", zipOf({{"t.json", "database folder"}}));
    common::resources::setDbPath(folder);
    EXPECT_EQ(highTier("t.json"), "database folder");

    // Without a file there, the working folder's db.dat is taken and the data folder's never.
    paravon_test::resetResourceState();
    common::resources::setDbPath(folder_.file("empty"));
    put(inWork("db.dat"), zipOf({{"t.json", "working folder"}}));
    EXPECT_EQ(highTier("t.json"), "working folder");
    std::filesystem::remove(inWork("db.dat"));
    paravon_test::resetResourceState();
    common::resources::setDbPath(folder_.file("empty"));
    EXPECT_EQ(highTier("t.json"), "");

    // resource.dat is not bound to the database path.
    put(inAppData("resource.dat"), zipOf({{"t.json", "resource"}}));
    EXPECT_EQ(highTier("t.json"), "resource");
}

TEST_F(ResourceTest, ArchivePathCandidatesInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> where;  // relative to the test folder, in the order written
        std::string expected;
    };
    const Case cases[] = {
        {"updates folder first",
         {"appdata/updates/bin/resource.dat", "appdata/resource.dat"},
         "appdata/updates/bin"},
        {"data folder next", {"appdata/resource.dat", "work/resource.dat"}, "appdata"},
        {"bare name in the working folder (ZIP)", {"work/resource.dat"}, "work"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paravon_test::resetResourceState();
        std::filesystem::remove_all(inAppData("updates"));
        std::filesystem::remove(inAppData("resource.dat"));
        std::filesystem::remove(inWork("resource.dat"));
        for (const auto& place : c.where) {
            const std::string folder = std::filesystem::path(place).parent_path().string();
            put(folder_.file(place), zipOf({{"r.json", folder}}));
        }
        EXPECT_EQ(highTier("r.json"), c.expected);
    }

    // A compound file given by its bare name in the working folder, too.
    paravon_test::resetResourceState();
    std::filesystem::remove(inWork("resource.dat"));
    put(inWork("db.dat"), oleOf({{"r.json", "ole in work"}}));
    EXPECT_EQ(highTier("r.json"), "ole in work");
}

TEST_F(ResourceTest, DamagedArchivesAreMisses) {
    // db.dat cannot be read as a ZIP archive at all; resource.dat still answers.
    put(inAppData("db.dat"), damagedZip("d.json", "damaged"));
    put(inAppData("resource.dat"), zipOf({{"d.json", "from resource.dat"}}));
    EXPECT_EQ(highTier("d.json"), "from resource.dat");
    // Neither ZIP nor compound file: no entries.
    put(inAppData("db.dat"), paravon_test::bytesOf("plain text, no archive"));
    common::resources::dropZipCache();
    EXPECT_EQ(highTier("d.json"), "from resource.dat");

    // The same in result lists: the damaged archive is skipped, the next one answers.
    const Bytes damaged = damagedZip("l.json", "damaged");
    const Bytes good = zipOf({{"l.json", "good"}});
    const Bytes notAnArchive = paravon_test::bytesOf("not an archive");
    std::vector<TResultContainer> records = {byteArray(damaged), byteArray(notAnArchive), TResultContainer{},
                                             byteArray(good)};
    records[2].result_type = ZAVO_ResultType_Internal_ByteArray;  // no buffer
    TResultContainerList list{static_cast<std::uint32_t>(records.size()), records.data()};
    EXPECT_EQ(highTier("l.json", &list), "good");
}

TEST_F(ResourceTest, CompoundFileInAResultListEndsTheSearch) {
    const Bytes ole = oleOf({{"c.json", "from compound file"}});
    const Bytes zip = zipOf({{"c.json", "from zip"}});
    std::vector<TResultContainer> records = {byteArray(zip), byteArray(ole), byteArray(zip)};
    TResultContainerList list{3, records.data()};
    common::container::RclHolder holder;
    EXPECT_EQ(lookup("c.json", holder, &list), 0);
    EXPECT_EQ(contents(holder), (std::vector<std::string>{"from zip", "from compound file"}));
}

TEST_F(ResourceTest, ToolMadeArchivesAnswerWithTheFilesBytes) {
    if (!paravon_test::haveTool("zip") || !paravon_test::haveTool("gsf")) {
        GTEST_SKIP() << "Info-ZIP zip or gsf (libgsf-bin) is not installed";
    }
    const std::string src = folder_.file("src");
    std::filesystem::create_directories(src + "/zip");
    std::filesystem::create_directories(src + "/ole");
    const Bytes table = paravon_test::patternBytes(9000, 3);
    const Bytes names = paravon_test::bytesOf("{\"1\": \"English\"}");
    paravon_test::writeFile(src + "/zip/LanguageNames.json", names);
    paravon_test::writeFile(src + "/ole/Table.bin", table);
    ASSERT_TRUE(paravon_test::runTool("cd " + paravon_test::shellQuote(src + "/zip") + " && zip -q -9 " +
                                      paravon_test::shellQuote(inAppData("db.dat")) +
                                      " LanguageNames.json && cd ../ole && gsf createole " +
                                      paravon_test::shellQuote(inAppData("resource.dat")) +
                                      " Table.bin >/dev/null")
                    .ok);
    EXPECT_EQ(highTier("LanguageNames.json"), std::string(names.begin(), names.end()));
    EXPECT_EQ(highTier("Table.bin"), std::string(table.begin(), table.end()));
}

TEST_F(ResourceTest, StoreListIsBorrowedAndEmptiedByTheResets) {
    const Bytes archive = zipOf({{"db.json", "from the list"}});
    std::vector<TResultContainer> records = {byteArray(archive)};
    TResultContainerList list{1, records.data()};
    put(inAppData("db.dat"), zipOf({{"db.json", "from db.dat"}}));

    common::resources::setRclResources(&list);
    const void* const held = global::getStore().resources.getRcList().front()->buffer;  // packed record
    EXPECT_EQ(held, archive.data());
    EXPECT_EQ(highTier("db.json"), "from the list");
    common::resources::resetResources();
    EXPECT_EQ(highTier("db.json"), "from db.dat");

    common::resources::setRclResources(&list);
    global::finishInitStep();
    EXPECT_EQ(highTier("db.json"), "from db.dat");
    common::resources::setRclResources(&list);
    common::resources::setRclResources(nullptr);
    EXPECT_EQ(highTier("db.json"), "from db.dat");
}

TEST_F(ResourceTest, ResetResourcesRunsTheCheckAgain) {
    put(inAppData("db.dat"), zipOf({{"db.json", paravon_test::dbJson("147935", "1.0")}}));
    const std::vector<std::string> check = {
        "current db.dat version: 147935 (min version need: 147935)",
        std::string("current core version: ") + common::resources::coreVersion + " (min version need: 1.0)",
        "db.dat file correct"};
    highTier("x.json");
    highTier("y.json");
    EXPECT_EQ(info("common::resources::checkDataBase()"), check);
    common::resources::resetResources();
    writer_->clear();
    highTier("x.json");
    EXPECT_EQ(info("common::resources::checkDataBase()"), check);
}

TEST_F(ResourceTest, ScopeLoggersOfTheStorageAndTheStore) {
    const Bytes stream = paravon_test::patternBytes(700, 9);
    const Bytes packed = paravon_test::buildZip({paravon_test::ZipEntrySpec::deflated("P.BIN", stream)});
    put(inAppData("db.dat"), oleOf({{"p.bin", std::string(packed.begin(), packed.end())}}));
    EXPECT_EQ(highTier("p.bin"), std::string(stream.begin(), stream.end()));
    global::finishInitStep();

    // "begin", or the head followed by " (<milliseconds>ms)".
    const auto timed = [&](const std::vector<std::string>& texts, const std::vector<std::string>& heads) {
        ASSERT_EQ(texts.size(), heads.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(texts[i]);
            if (heads[i] == "begin") {
                EXPECT_EQ(texts[i], "begin");
                continue;
            }
            const std::string prefix = heads[i] + " (";
            const std::string suffix = "ms)";
            ASSERT_GT(texts[i].size(), prefix.size() + suffix.size());
            EXPECT_EQ(texts[i].substr(0, prefix.size()), prefix);
            EXPECT_EQ(texts[i].substr(texts[i].size() - suffix.size()), suffix);
            const std::string number =
                texts[i].substr(prefix.size(), texts[i].size() - prefix.size() - suffix.size());
            char* end = nullptr;
            EXPECT_GE(std::strtod(number.c_str(), &end), 0.0);
            EXPECT_EQ(end, number.c_str() + number.size());
        }
    };
    timed(info("ole::StorageMultiTh::init"), {"begin", "end"});
    timed(info("Utils::ExtractFromOleAndTryUnzip"),
          {"ExtractFromOLE finished (file size = " + std::to_string(packed.size()) + ")",
           "TryUnzip finished (file size = 700)"});
    timed(info("global::finishInitStep()"), {"begin", "end"});
}

TEST_F(ResourceTest, ConcurrentFirstLookupsCheckOnceAndAgree) {
    put(inAppData("db.dat"),
        zipOf({{"db.json", paravon_test::dbJson("147935", "1.0")}, {"z.json", "zip table"}}));
    put(inAppData("resource.dat"), oleOf({{"o.json", "ole table"}}));
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&results, i] { results[i] = highTier(i % 2 == 0 ? "z.json" : "o.json"); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], i % 2 == 0 ? "zip table" : "ole table");
    }
    EXPECT_EQ(info("common::resources::checkDataBase()").back(), "db.dat file correct");
    EXPECT_EQ(info("common::resources::checkDataBase()").size(), 3u);  // one check
}

// A module that serves command 2700 (and 2512 for the database tests): it keeps the request text
// and answers with a list it owns.
class DescriptionModule : public moduleprocessgl::IProcessFunction {
public:
    explicit DescriptionModule(std::vector<eProcessGlCommands> offered) { commands = std::move(offered); }
    int process(int command, void*, char* data, void** out, char**) override {
        requests.emplace_back(data == nullptr ? "<null>" : data);
        commandsSeen.push_back(command);
        if (out != nullptr && answerWithList) {
            *out = &list;
        }
        return answer;
    }

    std::vector<std::string> requests;
    std::vector<int> commandsSeen;
    bool answerWithList = true;
    int answer = 0;
    std::vector<TResultContainer> records;
    TResultContainerList list{};
};

class ModuleRequestTest : public ResourceTest {
protected:
    void TearDown() override {
        common::modularity::getOrchestrator().dropModule(kId);
        ResourceTest::TearDown();
    }
    std::shared_ptr<DescriptionModule> registerModule() {
        auto module =
            std::make_shared<DescriptionModule>(std::vector<eProcessGlCommands>{ePC_Resource_GetFile});
        EXPECT_TRUE(
            common::modularity::getOrchestrator().internalAddModule(module, kId, "DescriptionModule", {}));
        return module;
    }
    static constexpr unsigned long kId = 0x2700;
};

TEST_F(ModuleRequestTest, DocumentDescriptionWithoutAModuleLeavesTheText) {
    std::string text = "unchanged";
    EXPECT_EQ(common::resources::getDocDesc(5, text), 1);
    EXPECT_EQ(text, "unchanged");
    Json::Value description = "unchanged";
    EXPECT_EQ(common::resources::getDocDesc(5, description), 1);
    EXPECT_EQ(description.asString(), "unchanged");
    std::string out = "x";
    EXPECT_EQ(common::resources::getFileFromJsonRa("folder.file", out), 0);
    EXPECT_EQ(out, "");
}

TEST_F(ModuleRequestTest, DocumentDescriptionAndKeyedFilesFromTheModule) {
    const auto module = registerModule();
    const std::string body = "{\"document\": {\"chipPage\": 2}}";
    const Bytes bodyBytes = paravon_test::bytesOf(body);
    module->records = {TResultContainer{}, byteArray(bodyBytes)};
    module->list = TResultContainerList{2, module->records.data()};

    std::string text;
    EXPECT_EQ(common::resources::getDocDesc(5, text), 0);
    EXPECT_EQ(text, body);
    Json::Value description;
    EXPECT_EQ(common::resources::getDocDesc(-7, description), 0);
    EXPECT_EQ(description["document"]["chipPage"].asInt(), 2);

    std::string out;
    EXPECT_EQ(common::resources::getFileFromJsonRa("folder.\"file\"", out), 0);
    EXPECT_EQ(out, body);
    EXPECT_EQ(common::resources::getFileFromJsonRa("no-dot", out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(module->requests,
              (std::vector<std::string>{"{\"id\":5}", "{\"id\":-7}", "{\"file\":\"folder.\\\"file\\\"\"}"}));

    // A list without a byte array answers 1 and leaves the text.
    module->records.resize(1);
    module->list.Count = 1;
    text = "unchanged";
    EXPECT_EQ(common::resources::getDocDesc(5, text), 1);
    EXPECT_EQ(text, "unchanged");
    // Without a list, the module's own answer.
    module->answerWithList = false;
    module->answer = 9;
    EXPECT_EQ(common::resources::getDocDesc(5, text), 9);
    EXPECT_EQ(text, "unchanged");
}

TEST_F(ResourceTest, ZipEntryOfAnArchiveThatIsAResourceFile) {
    const Bytes inner = zipOf({{"Inner.TXT", "inner bytes"}});
    put(inAppData("db.dat"), zipOf({{"pack.zip", std::string(inner.begin(), inner.end())}}));
    EXPECT_EQ(common::zip::FromZip(std::string("pack.zip"), std::string("inner.txt")), "inner bytes");
    EXPECT_EQ(common::zip::FromZip(std::string("pack.zip"), std::string("missing.txt")), "");
    EXPECT_EQ(common::zip::FromZip(std::string("missing.zip"), std::string("inner.txt")), "");
    EXPECT_EQ(common::zip::FromZip(std::string(), std::string("inner.txt")), "");
    EXPECT_EQ(common::zip::FromZip(std::string("pack.zip"), std::string()), "");
}

TEST_F(ResourceTest, ArchiveNamesCanBeAddedAndRemoved) {
    put(inAppData("extra.dat"), zipOf({{"e.json", "extra"}}));
    EXPECT_EQ(highTier("e.json"), "");
    EXPECT_TRUE(common::resources::addResourceName("extra.dat"));
    EXPECT_FALSE(common::resources::addResourceName("extra.dat"));
    EXPECT_EQ(highTier("e.json"), "extra");
    common::resources::removeResourceName("extra.dat");
    EXPECT_EQ(highTier("e.json"), "");
}

TEST_F(ResourceTest, ZipArchiveIsKeptWhileItsFileStaysTheSame) {
    put(inAppData("db.dat"), zipOf({{"k.json", "first"}}));
    EXPECT_EQ(common_rc::details::zipFileContent(inAppData("db.dat"), "k.json"), "first");
    // Written over in place (same inode), and again with its old modification time: the next
    // use reads it anew either way.
    put(inAppData("db.dat"), zipOf({{"k.json", "other"}}));
    EXPECT_EQ(common_rc::details::zipFileContent(inAppData("db.dat"), "k.json"), "other");
    const auto formerTime = std::filesystem::last_write_time(inAppData("db.dat"));
    put(inAppData("db.dat"), zipOf({{"k.json", "again"}}));
    std::filesystem::last_write_time(inAppData("db.dat"), formerTime);
    EXPECT_EQ(common_rc::details::zipFileContent(inAppData("db.dat"), "k.json"), "again");
    put(inAppData("db.dat"), zipOf({{"k.json", "second"}}));
    EXPECT_EQ(common_rc::details::zipFileContent(inAppData("db.dat"), "K.json"), "");  // case matters
    common::resources::dropZipCache();
    EXPECT_EQ(common_rc::details::zipFileContent(inAppData("db.dat"), "k.json"), "second");
    // Cut short, as a copy still being written is: no entries now, the whole archive once it is.
    const Bytes whole = zipOf({{"k.json", "whole"}});
    put(inAppData("db.dat"),
        Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
    EXPECT_EQ(common_rc::details::zipFileContent(inAppData("db.dat"), "k.json"), "");
    put(inAppData("db.dat"), whole);
    EXPECT_EQ(common_rc::details::zipFileContent(inAppData("db.dat"), "k.json"), "whole");
    // A missing file is not cached, so it is read once it exists.
    EXPECT_EQ(common_rc::details::zipFileContent(inAppData("later.dat"), "k.json"), "");
    put(inAppData("later.dat"), zipOf({{"k.json", "later"}}));
    EXPECT_EQ(common_rc::details::zipFileContent(inAppData("later.dat"), "k.json"), "later");
}

}  // namespace

namespace {

// Lookups with the logger off keep their answers; every change a lookup could see drops them.
class KeptAnswerTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        switchGlobal(false);  // a logging lookup writes its steps, so it is never answered from memory
    }
    static std::string get(const std::string& name) {
        std::string out = "left over";
        EXPECT_EQ(common::resources::getFile(name, out), 0);
        return out;
    }
};

TEST_F(KeptAnswerTest, ChangesInTheFoldersAreSeenByTheNextLookup) {
    EXPECT_EQ(get("t.json"), "");
    EXPECT_EQ(get("t.json"), "");  // a miss, kept
    put(inAppData("db.dat"), zipOf({{"t.json", "data"}}));
    EXPECT_EQ(get("t.json"), "data");
    EXPECT_EQ(get("t.json"), "data");

    // An update dropped between two lookups, into an updates folder that did not exist.
    put(inAppData("updates/bin/db.dat"), zipOf({{"t.json", "update"}}));
    EXPECT_EQ(get("t.json"), "update");
    std::filesystem::remove(inAppData("updates/bin/db.dat"));
    EXPECT_EQ(get("t.json"), "data");

    // A file on disk by its full path: made, then written over in place.
    const std::string onDisk = inWork("disk.json");
    EXPECT_EQ(get(onDisk), "");
    put(onDisk, paravon_test::bytesOf("one"));
    EXPECT_EQ(get(onDisk), "one");
    put(onDisk, paravon_test::bytesOf("two"));
    EXPECT_EQ(get(onDisk), "two");
}

TEST_F(KeptAnswerTest, CacheDropsNamesAndResetsAreSeenByTheNextLookup) {
    put(inAppData("db.dat"), zipOf({{"t.json", "first"}}));
    EXPECT_EQ(get("t.json"), "first");
    put(inAppData("db.dat"), zipOf({{"t.json", "second"}}));
    EXPECT_EQ(get("t.json"), "second");
    common::resources::dropZipCache();
    EXPECT_EQ(get("t.json"), "second");

    put(inAppData("extra.dat"), zipOf({{"e.json", "extra"}}));
    common::resources::removeResourceName("extra.dat");
    EXPECT_EQ(get("e.json"), "");
    common::resources::addResourceName("extra.dat");
    EXPECT_EQ(get("e.json"), "extra");
    common::resources::removeResourceName("extra.dat");
    EXPECT_EQ(get("e.json"), "");

    // A reset runs the database check again on the next lookup.
    EXPECT_TRUE(global::getStore().databaseChecked);
    common::resources::resetResources();
    EXPECT_FALSE(global::getStore().databaseChecked);
    EXPECT_EQ(get("t.json"), "second");
    EXPECT_TRUE(global::getStore().databaseChecked);

    // Another database folder, and a result list of the process, are seen at once.
    put(folder_.file("dbfolder/db.dat"), zipOf({{"t.json", "elsewhere"}}));
    common::resources::setDbPath(folder_.file("dbfolder"));
    EXPECT_EQ(get("t.json"), "elsewhere");
    const Bytes listed = zipOf({{"t.json", "listed"}});
    std::vector<TResultContainer> records = {byteArray(listed)};
    TResultContainerList list{1, records.data()};
    common::resources::setRclResources(&list);
    EXPECT_EQ(get("t.json"), "listed");
    common::resources::setRclResources(nullptr);
    EXPECT_EQ(get("t.json"), "elsewhere");
}

// `zip` grown to `size` bytes by an archive comment, which leaves its entries as they are.
Bytes zipPaddedTo(Bytes zip, std::size_t size) {
    const std::size_t end = paravon_test::endRecordOffset(zip);
    EXPECT_LE(zip.size(), size);
    EXPECT_EQ(end + 22, zip.size());  // no comment yet
    const std::size_t comment = size - zip.size();
    zip.resize(size, 'c');
    paravon_test::patch16(zip, end + 20, static_cast<std::uint16_t>(comment));
    return zip;
}

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Waits (within a generous bound) until the clock file times come from has left the file's last
// change behind: from then on a lookup may keep what it learnt about the file.
bool settled(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (earlier(st.st_mtim, now) && earlier(st.st_ctim, now)) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
}

TEST_F(KeptAnswerTest, AnswersFromLinkedFilesAreCheckedAtEveryLookup) {
    // The database is a link to a file in a folder no lookup reads: writes made through the
    // file's own name reach none of the lookup's watches, yet the next lookup must see them.
    const std::string target = folder_.file("elsewhere/db.dat");
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "second name");
        put(target, zipOf({{"t.json", "first"}}));
        std::filesystem::remove(inAppData("db.dat"));
        std::filesystem::create_directories(appData());
        if (symbolic) {
            std::filesystem::create_symlink(target, inAppData("db.dat"));
        } else {
            std::filesystem::create_hard_link(target, inAppData("db.dat"));
        }
        ASSERT_TRUE(settled(target));
        EXPECT_EQ(get("t.json"), "first");
        EXPECT_EQ(get("t.json"), "first");  // kept
        put(target, zipOf({{"t.json", "other"}}));
        EXPECT_EQ(get("t.json"), "other");
    }
}

TEST_F(KeptAnswerTest, DatabaseFileReplacedBetweenTwoLookupsIsReadAnew) {
    enum Kind { zip, compound };
    enum How { inPlace, inPlaceKeepingItsTime, byRename };
    struct Case {
        const char* name;
        Kind before, after;
        How how;
    };
    const Case cases[] = {
        {"ZIP, then a compound file written over it", zip, compound, inPlace},
        {"compound file, then a ZIP written over it", compound, zip, inPlace},
        {"ZIP, then a compound file written over it with the old time", zip, compound, inPlaceKeepingItsTime},
        {"compound file, then a ZIP written over it with the old time", compound, zip, inPlaceKeepingItsTime},
        {"ZIP, then a compound file moved over it", zip, compound, byRename},
        {"compound file, then a ZIP moved over it", compound, zip, byRename},
    };
    const Bytes compoundBytes[] = {oleOf({{"t.json", "one in compound"}}),
                                   oleOf({{"t.json", "two in compound"}})};
    const Bytes zipBytes[] = {zipPaddedTo(zipOf({{"t.json", "one in zip"}}), compoundBytes[0].size()),
                              zipPaddedTo(zipOf({{"t.json", "two in zip"}}), compoundBytes[1].size())};
    ASSERT_EQ(compoundBytes[0].size(), compoundBytes[1].size());
    const auto bytes = [&](Kind kind, int which) {
        return kind == zip ? zipBytes[which] : compoundBytes[which];
    };
    const auto text = [](Kind kind, int which) {
        return std::string(which == 0 ? "one" : "two") + (kind == zip ? " in zip" : " in compound");
    };

    int folder = 0;
    for (const bool logging : {false, true}) {
        switchGlobal(logging);  // kept answers without the log, full lookups with it
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (logging ? ", logging" : ""));
            const std::string databaseFolder = folder_.file("db" + std::to_string(folder++));
            const std::string path = databaseFolder + "/db.dat";
            put(path, bytes(c.before, 0));
            common::resources::setDbPath(databaseFolder);
            ASSERT_TRUE(settled(path));
            EXPECT_EQ(get("t.json"), text(c.before, 0));
            EXPECT_EQ(get("t.json"), text(c.before, 0));

            const Bytes replacement = bytes(c.after, 1);
            ASSERT_EQ(replacement.size(), bytes(c.before, 0).size());
            if (c.how == byRename) {
                put(path + ".new", replacement);
                std::filesystem::rename(path + ".new", path);
            } else {
                const auto formerTime = std::filesystem::last_write_time(path);
                put(path, replacement);
                if (c.how == inPlaceKeepingItsTime) {
                    std::filesystem::last_write_time(path, formerTime);
                }
            }
            EXPECT_EQ(get("t.json"), text(c.after, 1));
            EXPECT_EQ(get("t.json"), text(c.after, 1));
            common::container::RclHolder holder;
            EXPECT_EQ(lookup("t.json", holder), common::resources::kFileFound);
            EXPECT_EQ(contents(holder), std::vector<std::string>{text(c.after, 1)});
        }
    }
}

// A miss reported with its stamp, once the stamp has settled: a miss is only kept when no change
// came while its lookup ran.
std::uint64_t settledMiss(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        std::string out = "left over";
        std::uint64_t missedAt = 0;
        EXPECT_EQ(common::resources::getFile(name, out, missedAt), 0);
        EXPECT_EQ(out, "");
        if ((missedAt != 0 && common::resources::stillMissing(missedAt)) ||
            std::chrono::steady_clock::now() > deadline) {
            return missedAt;
        }
        std::this_thread::yield();
    }
}

TEST_F(KeptAnswerTest, EveryLookupSeesTheDatabaseFilesAsTheyAreNow) {
    // Each lookup right after a change, with no wait: kept answers and cached archives must both
    // be checked at the call.
    const std::string db = inAppData("db.dat");
    put(inAppData("resource.dat"), zipOf({{"t.json", "in resources"}}));
    put(db, zipOf({{"t.json", "first"}}));
    ASSERT_TRUE(settled(db));
    EXPECT_EQ(get("t.json"), "first");
    EXPECT_EQ(get("t.json"), "first");

    // Changed in place, to bytes of the same length.
    put(db, zipOf({{"t.json", "other"}}));
    EXPECT_EQ(get("t.json"), "other");
    ASSERT_TRUE(settled(db));
    EXPECT_EQ(get("t.json"), "other");

    // Truncated: no archive any more, so the next archive answers.
    std::filesystem::resize_file(db, 0);
    EXPECT_EQ(get("t.json"), "in resources");
    std::filesystem::remove(db);
    EXPECT_EQ(get("t.json"), "in resources");

    // Added where it is searched first.
    put(db, zipOf({{"t.json", "added"}}));
    EXPECT_EQ(get("t.json"), "added");
    EXPECT_EQ(get("t.json"), "added");
}

TEST_F(KeptAnswerTest, AChildOfForkLeavesTheParentsChangesToTheParent) {
    EXPECT_EQ(get("t.json"), "");
    EXPECT_EQ(get("t.json"), "");  // a miss, kept
    put(inAppData("db.dat"), zipOf({{"t.json", "data"}}));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's own lookup sees the file; it must not take the event from the parent.
        std::string out;
        common::resources::getFile("t.json", out);
        ::_exit(out == "data" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(get("t.json"), "data");
}

TEST_F(KeptAnswerTest, RememberedMissEndsWithEveryChangeMadeThroughTheLibrary) {
    // None of these touches a file: only the stamp moving at once can end the miss.
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"archive cache dropped", [] { common::resources::dropZipCache(); }},
        {"archive name added", [] { common::resources::addResourceName("extra.dat"); }},
        {"archive name removed", [] { common::resources::removeResourceName("extra.dat"); }},
        {"resources reset", [] { common::resources::resetResources(); }},
        {"database folder set, to the same folder",
         [] { common::resources::setDbPath(global::getStore().databasePath); }},
        {"data folder set, to the same folder", [this] { common::QuorvexConfig::SetRootPath(appData()); }},
        {"resource list set, to none", [] { common::resources::setRclResources(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t missedAt = settledMiss("t.json");
        ASSERT_NE(missedAt, 0u);
        ASSERT_TRUE(common::resources::stillMissing(missedAt));
        c.change();
        EXPECT_FALSE(common::resources::stillMissing(missedAt));
    }

    // Logging on: lookups run in full, so no miss is relied on; off again, nothing has changed.
    const std::uint64_t missedAt = settledMiss("t.json");
    ASSERT_NE(missedAt, 0u);
    switchGlobal(true);
    EXPECT_FALSE(common::resources::stillMissing(missedAt));
    std::string out;
    std::uint64_t loggedAt = 1;
    common::resources::getFile("t.json", out, loggedAt);
    EXPECT_EQ(loggedAt, 0u);
    switchGlobal(false);
    EXPECT_TRUE(common::resources::stillMissing(missedAt));

    // A list of the process holding the file: no miss, and none reported.
    const Bytes listed = zipOf({{"t.json", "listed"}});
    std::vector<TResultContainer> records = {byteArray(listed)};
    TResultContainerList list{1, records.data()};
    common::resources::setRclResources(&list);
    std::uint64_t listedAt = 1;
    common::resources::getFile("t.json", out, listedAt);
    EXPECT_EQ(out, "listed");
    EXPECT_EQ(listedAt, 0u);
    EXPECT_FALSE(common::resources::stillMissing(missedAt));
    common::resources::setRclResources(nullptr);
}

TEST_F(KeptAnswerTest, RememberedMissEndsWhenItsFileAppears) {
    const std::uint64_t missedAt = settledMiss("t.json");
    ASSERT_NE(missedAt, 0u);
    // The file's events end the miss at the very next check.
    put(inAppData("db.dat"), zipOf({{"t.json", "data"}}));
    EXPECT_FALSE(common::resources::stillMissing(missedAt));
    EXPECT_EQ(get("t.json"), "data");

    // Found: nothing to remember.
    std::string out;
    std::uint64_t foundAt = 1;
    common::resources::getFile("t.json", out, foundAt);
    EXPECT_EQ(out, "data");
    EXPECT_EQ(foundAt, 0u);
}

}  // namespace
