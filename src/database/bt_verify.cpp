// The structure verifier of the B-tree: a report on standard output of the
// headers, the cache check and every page and free block, that never changes
// the tree and never throws on a finding. Layout and invariants are pictured
// in bt_pageio.hpp; the verifier reads pages through the cache like the tree.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <unordered_set>

#include "database/bt_messages.hpp"
#include "database/bt_pageio.hpp"

using namespace wnb;

namespace {

void BtReportIfFalse(bool condition, const char* format, ...) {
    if (condition) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

}  // namespace

int64_t CBtTree::Verify(int32_t listPages) {
    int32_t depth = 0;
    verifyPages = 0;
    verifyRecords = 0;
    verifyFree = 0;
    verifyHeight = 0;
    if (IsOpen()) {
        WriteTreeHeader();
        Sync(false);
    }
    std::printf("%s", kVerifyTitle);
    BtDumpHeader(fd);
    std::printf("%s", kVerifyCacheTitle);
    cache->Check();
    std::printf("%s", kVerifyTreeTitle);
    if (!IsOpen()) return 0;
    if (RootPage() == 0) {
        std::printf("%s", kVerifyEmpty);
    } else {
        std::unordered_set<uint64_t> visited;
        verifyVisited = &visited;
        struct Reset {
            CBtTree* tree;
            ~Reset() { tree->verifyVisited = nullptr; }
        } reset{this};
        if (RootPage() < TotalBlocks()) VerifyPage(RootPage(), nullptr, -1, depth, listPages);
    }
    const uint64_t total = TotalBlocks();
    std::unordered_set<uint64_t> chain;
    for (uint64_t c = TopDeleted(); c != 0;) {
        ++verifyFree;
        // A chain longer than the file, a block met twice or a link out of the file.
        // A block met twice is a cycle, which the walk would follow until its
        // count passed the file's blocks: that is the count it reports.
        const bool cycle = c < total && !chain.insert(c).second;
        if (cycle) verifyFree = total + 1;
        if (verifyFree > total || c >= total) {
            std::printf("%s", kVerifyFreeLink);
            break;
        }
        c = LoadU64(GetBlock(c)->buffer);
    }
    BtReportIfFalse(total == verifyFree + static_cast<uint64_t>(verifyPages) + 1, kVerifyCounts);
    if (RootPage() == 0) {
        std::printf(kVerifyFree, static_cast<long long>(verifyFree));
    } else {
        std::printf(kVerifyRecords, static_cast<long long>(verifyRecords));
        std::printf(kVerifyPages, static_cast<long long>(verifyPages));
        std::printf(kVerifyFree, static_cast<long long>(verifyFree));
        std::printf(kVerifyHeight, verifyHeight);
        const double slots = static_cast<double>(static_cast<uint64_t>(M) * static_cast<uint64_t>(verifyPages));
        std::printf(kVerifyFill, static_cast<double>(static_cast<uint64_t>(verifyRecords)) / slots * 100.0);
    }
    return verifyRecords;
}

void CBtTree::VerifyPage(uint64_t a, const CBtPagePin* q, int32_t b, int32_t& depth, int32_t listPages) {
    const long long la = static_cast<long long>(a);
    // A page met twice, or a path deeper than any sound tree, is a cycle.
    if (!verifyVisited->insert(a).second || depth >= kMaxDepth) {
        std::printf(kVerifyParent, la);
        return;
    }
    // Counts outside 0..M are reported, then clamped so nothing outside the
    // block is read.
    CBtCacheNode* node = cache->Get(a, 1);
    CBtPagePin p;
    p.Attach(this, node);
    const int32_t stored = p.Count();
    const int32_t n = std::clamp(stored, 0, M);
    BtReportIfFalse(a == p.PageNo(), kVerifyPageNo, la, static_cast<long long>(p.PageNo()));
    BtReportIfFalse(stored >= 0 && stored <= M, kVerifyCount, la, stored);
    ++depth;
    verifyHeight = std::max(verifyHeight, depth);
    ++verifyPages;
    verifyRecords += n;
    if (q != nullptr) BtReportIfFalse(n >= h, kVerifyUnderflow, la, stored);
    if (listPages) {
        std::printf(kVerifyListPage, la, static_cast<long long>(p.Parent()), static_cast<long long>(p.Leftmost()),
                    stored);
        for (int32_t i = 0; i < n; ++i) std::printf(kVerifyListChild, static_cast<unsigned long long>(p.Child(i)));
        std::printf("\n");
    }
    for (int32_t i = 0; i + 1 < n; ++i) BtReportIfFalse(Compare(p.Key(i), p.Key(i + 1)) < 0, kVerifyKeyOrder, la, i);
    if (q != nullptr) {
        // The links are held against the page numbers the pages state, so a
        // wrong page number shows at both ends of its links too.
        BtReportIfFalse(p.Parent() == q->PageNo(), kVerifyParent, la);
        const int32_t qn = std::clamp(q->Count(), 0, M);
        if (b < 0) {
            BtReportIfFalse(p.PageNo() == q->Leftmost(), kVerifyParentLeftmost, la);
            if (n > 0 && qn > 0) BtReportIfFalse(Compare(p.Key(n - 1), q->Key(0)) < 0, kVerifyOrderLeftmost, la);
        } else {
            BtReportIfFalse(p.PageNo() == q->Child(b), kVerifyParentNth, la, b);
            if (n > 0) BtReportIfFalse(Compare(p.Key(0), q->Key(b)) > 0, kVerifyOrderNth, la, b);
        }
    }
    const uint64_t total = TotalBlocks();
    for (int32_t i = -1; i < n; ++i) {
        const uint64_t c = p.Child(i);
        if (c == 0) continue;
        if (c >= total) {
            std::printf(i < 0 ? kVerifyParentLeftmost : kVerifyParentNth, static_cast<long long>(c), i);
            continue;
        }
        VerifyPage(c, &p, i, depth, listPages);
    }
    --depth;
}
