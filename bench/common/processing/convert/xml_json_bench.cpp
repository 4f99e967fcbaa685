// Result XML of 10 MB and 50 MB (repeated containers with attributes, text fields and base64 image
// data in CDATA sections) converted to JSON by xml2json, against RapidXML's parse of the same text
// alone, the lower bound, and Boost's property-tree conversion. Each benchmark also reports what one
// conversion adds to the peak resident memory of a fresh process that holds only the document
// ("added_peak_rss_mb"). Documents of 10^4 and 10^5 siblings (all named alike, each named apart,
// or half named apart and half repeating those names) show that the merging of repeated names
// costs time linear in the number of siblings. The
// documents are also written to $PARAVON_BENCH_XML_DIR (default /tmp) as paravon-result-<N>MB.xml, for the
// xmltodict baseline of xmltodict_bench.py.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <rapidxml/rapidxml.hpp>

#include "bench_support.h"
#include "common/processing/convert/xml_json_convert.h"

namespace {

std::string base64Block(std::size_t length, unsigned seed) {
    static char const alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(length, 'A');
    for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        text[i] = alphabet[(seed >> 16) & 63];
    }
    return text;
}

// A result document of about `megabytes` MB.
std::string resultDocument(std::size_t megabytes) {
    std::size_t const target = megabytes * 1000 * 1000;
    std::string xml;
    // Reserved once, so that growing the text never makes a peak of its own.
    xml.reserve(target + 64 * 1024);
    xml += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Document version=\"2\">\n";
    for (unsigned i = 0; xml.size() < target; ++i) {
        std::string const n = std::to_string(i);
        xml += "  <Container type=\"" + std::to_string(i % 40) + "\" page=\"" + std::to_string(i % 2) +
               "\" light=\"" + std::to_string(6 + i % 3) + "\">\n    <Fields>\n";
        for (int f = 0; f < 12; ++f) {
            xml += "      <Field type=\"" + std::to_string(f) + "\" lcid=\"0\"><Name>Field " +
                   std::to_string(f) + "</Name><Value>VALUE &amp; " + n + "</Value><Probability>" +
                   std::to_string(90 + f % 10) +
                   "</Probability><Rect left=\"10\" top=\"20\" right=\"30\" bottom=\"40\"/></Field>\n";
        }
        xml += "    </Fields>\n    <Image><![CDATA[" + base64Block(i % 4 == 0 ? 24000 : 2000, i) +
               "]]></Image>\n  </Container>\n";
    }
    xml += "</Document>\n";
    return xml;
}

const std::string& document(std::size_t megabytes) {
    static std::string ten = resultDocument(10);
    static std::string fifty = resultDocument(50);
    return megabytes == 10 ? ten : fifty;
}

void writeDocuments() {
    char const* dir = std::getenv("PARAVON_BENCH_XML_DIR");
    std::string const folder = dir != nullptr ? dir : "/tmp";
    for (std::size_t megabytes : {10u, 50u}) {
        std::ofstream(folder + "/paravon-result-" + std::to_string(megabytes) + "MB.xml", std::ios::binary)
            << document(megabytes);
    }
}

void xml2json(const std::string& xml) {
    benchmark::DoNotOptimize(xmljson::xml2json(xml.c_str()));
}

void rapidXmlParse(const std::string& xml) {
    std::vector<char> copy(xml.begin(), xml.end());
    copy.push_back('\0');
    rapidxml::xml_document<> doc;
    doc.parse<0>(copy.data());
    benchmark::DoNotOptimize(doc.first_node());
}

void boostXmlToJson(const std::string& xml) {
    benchmark::DoNotOptimize(jsonxmlconvert::boost::xmlToJSON(xml));
}

// A root with `count` children, each holding one digit: `kind` 0 names them all alike, 1 each
// apart, 2 the first half apart and the second half after those, in turn.
std::string siblingsDocument(long count, long kind) {
    std::string xml = "<r>";
    for (long i = 0; i < count; ++i) {
        long const index = kind == 0 ? 0 : kind == 1 || i < count / 2 ? i : (i - count / 2) % (count / 2);
        std::string const name = "a" + std::to_string(index);
        xml += "<" + name + ">" + std::to_string(i % 10) + "</" + name + ">";
    }
    return xml + "</r>";
}

const char* const kSiblingKinds[] = {"siblings-alike", "siblings-apart", "siblings-mixed"};

void registerOperation(const char* name, void (*operation)(const std::string&)) {
    processing_bench::operations()[name] = [operation](long megabytes, const auto& measure) {
        std::string const xml = resultDocument(static_cast<std::size_t>(megabytes));
        measure([&] { operation(xml); });
    };
}

void run(benchmark::State& state, const char* name, void (*operation)(const std::string&)) {
    std::string const& xml = document(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        operation(xml);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
    state.counters["added_peak_rss_mb"] = processing_bench::addedPeakRssMb(name, state.range(0));
}

void Xml2Json(benchmark::State& state) {
    run(state, "xml2json", &xml2json);
}

void RapidXmlParseOnly(benchmark::State& state) {
    run(state, "rapidxml", &rapidXmlParse);
}

void BoostXmlToJson(benchmark::State& state) {
    run(state, "boost", &boostXmlToJson);
}

void Xml2JsonSiblings(benchmark::State& state, long kind) {
    std::string const xml = siblingsDocument(state.range(0), kind);
    for (auto _ : state) {
        xml2json(xml);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["added_peak_rss_mb"] =
        processing_bench::addedPeakRssMb(kSiblingKinds[kind], state.range(0));
}

BENCHMARK(Xml2Json)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Xml2JsonSiblings, alike, 0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Xml2JsonSiblings, apart, 1)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Xml2JsonSiblings, mixed, 2)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidXmlParseOnly)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BoostXmlToJson)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    registerOperation("xml2json", &xml2json);
    registerOperation("rapidxml", &rapidXmlParse);
    registerOperation("boost", &boostXmlToJson);
    for (long kind = 0; kind < 3; ++kind) {
        processing_bench::operations()[kSiblingKinds[kind]] = [kind](long count, const auto& measure) {
            std::string const xml = siblingsDocument(count, kind);
            measure([&] { xml2json(xml); });
        };
    }
    if (processing_bench::runPeakRssMode(argc, argv)) {
        return 0;
    }
    writeDocuments();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
