// quiverleaf_make_backup N SEED OUT [FORMAT]: writes a synthetic blog backup of N posts in the read
// API's XML format. Streams, so a million posts (about a gigabyte) need no memory; the same N and
// SEED always give the same bytes. OUT "-" writes to standard output; a file is written under a
// temporary name and renamed when complete, so an interrupted run leaves no half backup.
// FORMAT v2 writes the same posts as one API v2 /posts response in OUT instead, and v2-folder as
// a tumblr-backup folder (OUT/json/ID.json, one post per file).

#include "bench/post_writer.h"
#include "bench/rng.h"
#include "bench/text_pool.h"
#include "bench/v2_out.h"
#include "bench/xml_out.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool ParseUnsigned(const char* text, unsigned long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && text[0] != '-';
}

bool WriteBackup(std::FILE* file, unsigned long long postCount, unsigned long long seed) {
    qlbench::Rng rng(seed);
    qlbench::XmlOut out(file);
    std::string blogName;
    qlbench::AppendUserName(rng, blogName);
    out.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tumblr version=\"1.0\">");
    out.Raw("<tumblelog").Attribute("name", blogName).Attribute("timezone", "US/Eastern");
    out.Attribute("title", "Photos of " + blogName).Raw("/>");
    out.Raw("<posts start=\"0\" total=\"").Number(postCount).Raw("\">");
    qlbench::PostWriter writer(rng, out, blogName);
    for (unsigned long long i = 0; i < postCount; ++i)
        writer.WritePost();
    out.Raw("</posts></tumblr>\n");
    return out.Flush();
}

} // namespace

int main(int argc, char* argv[]) {
    unsigned long long postCount = 0;
    unsigned long long seed = 0;
    const std::string format = argc == 5 ? argv[4] : "xml";
    if ((argc != 4 && argc != 5) || !ParseUnsigned(argv[1], postCount) || !ParseUnsigned(argv[2], seed) ||
        (format != "xml" && format != "v2" && format != "v2-folder") ||
        (format != "xml" && std::string(argv[3]) == "-")) {
        std::fprintf(
            stderr,
            "Usage: %s N SEED OUT [xml|v2|v2-folder]\n  N posts, an integer SEED, OUT a file or - for "
            "stdout (xml only).\n",
            argc > 0 ? argv[0] : "quiverleaf_make_backup");
        return 2;
    }
    std::string outName = argv[3];
    if (format != "xml") {
        // The XML backup first, then its posts as JSON; the XML goes when that is written.
        const std::string xmlName = outName + ".xml.part";
        std::FILE* xml = std::fopen(xmlName.c_str(), "wb");
        bool ok = xml && WriteBackup(xml, postCount, seed);
        ok = xml && std::fclose(xml) == 0 && ok;
        ok = ok && qlbench::WriteV2(xmlName, outName, format == "v2-folder");
        std::remove(xmlName.c_str());
        return ok ? 0 : 1;
    }
    if (outName == "-")
        return WriteBackup(stdout, postCount, seed) && std::fflush(stdout) == 0 ? 0 : 1;

    std::string partName = outName + ".part";
    std::FILE* file = std::fopen(partName.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "Can't create %s: %s\n", partName.c_str(), std::strerror(errno));
        return 1;
    }
    bool ok = WriteBackup(file, postCount, seed);
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(partName.c_str(), outName.c_str()) != 0) {
        std::fprintf(stderr, "Can't write %s: %s\n", outName.c_str(), std::strerror(errno));
        std::remove(partName.c_str());
        return 1;
    }
    return 0;
}
