#!/usr/bin/env python3
"""Writes bt_messages.hpp: the database's failure table and its message and
report texts as CP932 bytes. Hosts read these texts byte for byte, so the
source holds escapes, not UTF-8. Run from this folder after changing a text or
a row: python3 gen_messages.py [output path]"""

import sys

TEXTS = [
    # Failures (code table of the database interface).
    ("kMsgAlreadyOpen", "ファイルは既にオープンされています。"),
    ("kMsgFileExists", "同じ名前のファイルが存在します。"),
    ("kMsgBadOpenMode", "ファイルのオープンモードが不正です."),
    ("kMsgBadOpenMode2", "ファイルのオープンモードが不正です.."),
    ("kMsgBadBlockByteSize", "ファイル内容に誤りがあります（BlockByteSize）。"),
    ("kMsgHeaderRead", "Wrenboxファイルのヘッダー部分の読み込みに失敗しました。"),
    ("kMsgBadId", "ファイル内容に誤りがあります（ID）。"),
    ("kMsgBadTotalBlocks", "ファイル内容に誤りがあります（TotalBocks）。"),
    ("kMsgBadTopDeleted", "ファイル内容に誤りがあります（TopDeleted）。"),
    ("kMsgBadMaxItems", "ファイル内容に誤りがあります（maxItems）。"),
    ("kMsgBadRootPage", "ファイル内容に誤りがあります（rootPage）。"),
    ("kMsgDamaged", "Wrenbox ファイル内容が不正です。"),
    ("kMsgNoMemoryItem", "メモリー不足です(Item)。"),
    ("kMsgNoMemorySwap", "メモリー不足です(Item作業領域)。"),
    ("kMsgNoMemoryBuffers", "メモリー不足です（入出力バッファー）"),
    ("kMsgBadKeySize", "キーサイズが不正です。"),
    ("kMsgKeySizeMismatch", "キーのサイズが一致しません。"),
    ("kMsgDataSizeMismatch", "データのサイズが一致しません。"),
    ("kMsgKeyTypeMismatch", "キーのタイプが一致しません。"),
    ("kMsgBadDataSize", "データサイズが不正です。"),
    ("kMsgNodeMemory", "Memory allocation failed."),
    ("kMsgCacheMemory", "Memory for cache allocation failed."),
    ("kMsgCacheNodeMemory", "Memory for cache class allocation failed."),
    ("kMsgCacheGrow", "Memory allocation failed,unable to extend free cache space."),
    ("kMsgCacheGrowNode", "Memory allocation failed, unable to get free cache space."),
    ("kMsgBadBlockSize", "The block size must be greter than zero."),
    ("kMsgUndefinedMode", "Undefined open mode specified."),
    ("kMsgFailedChange", "An earlier change failed part-way; it was not written. Close and open the database again."),
    ("kMsgNotOpen", "The database is not open."),
    ("kMsgNoName", "A file name and a mode are required."),
    ("kMsgBadOperation", "Invalid operation code."),
    ("kMsgNoKey", "A key buffer is required."),
    ("kMsgNoData", "A data buffer is required."),
    ("kMsgReadOnly", "The database is open read-only."),
    ("kMsgNegativeLength", "The length must not be negative."),
    ("kMsgNoBuffer", "A buffer is required."),
    ("kMsgLocked", "The database is open for writing elsewhere; it takes one writer, or readers only."),
    ("kMsgJournal", "The database has an unfinished checkpoint that only an open for writing can roll back."),
    # Header dump.
    ("kDumpTitle", "\nWrenbox データベースファイル[%s]の情報\n"),
    ("kDumpCannotOpen", "ファイル[%s]がオープンできません。\n"),
    ("kDumpCannotRead", "ファイルからヘッダ情報を読み込めません。\n"),
    ("kDumpNotWrenbox", "ファイルは Wrenbox ファイルではありません（先頭ID不一致）。\n"),
    ("kDumpVersion", " Wrenbox version    = %lld\n"),
    ("kDumpTotalBlocks", " 全ページ数         = %lld\n"),
    ("kDumpBlockSize", " ページバイトサイズ = %lld\n"),
    ("kDumpTopDeleted", " 先頭削除ページ     = %lld\n"),
    ("kDumpFileSize", " ファイルサイズ     = %lld"),
    ("kDumpNotMultiple", "(ファイルサイズがページサイズの倍数となっていません。)\n"),
    ("kDumpKeyType", " キータイプ         = %d[%s]\n"),
    ("kDumpKeySize", " キーバイトサイズ   = %d\n"),
    ("kDumpDataType", " データタイプ　     = %d[%s]\n"),
    ("kDumpDataSize", " データバイトサイズ = %d\n"),
    ("kDumpRootPage", " ルートページ       = %lld\n"),
    ("kDumpMaxItems", " 最大アイテム数     = %d\n"),
    # Cache check.
    ("kCacheInitial", "ERROR:キャッシュの初期状態"),
    ("kCacheInitialOlder", "ERROR:キャッシュの初期状態（旧ノードへのリンク）"),
    ("kCacheInitialNewer", "ERROR:キャッシュの初期状態（新ノードへのリンク）"),
    ("kCacheInitialRight", "ERROR:キャッシュの初期状態（右ノードへのリンク）"),
    ("kCacheInitialLeft", "ERROR:キャッシュの初期状態（左ノードへのリンク）"),
    ("kCacheInitialParent", "ERROR:キャッシュの初期状態（親ノードへのリンク）"),
    ("kCacheInitialPins", "ERROR:キャッシュの初期状態（ロック）"),
    ("kCacheInitialNewest", "ERROR:キャッシュの初期状態（最新ノードへのリンク）"),
    ("kCacheInitialOldest", "ERROR:キャッシュの初期状態（最旧ノードへのリンク）"),
    ("kCacheCycleLru", "ERROR:キャッシュの循環参照（LRU）"),
    ("kCacheCycleCounter", "ERROR:キャッシュの循環参照（カウンター）"),
    ("kCacheListNewOld", "ERROR:キャッシュのリンクリスト（新旧）"),
    ("kCacheNewestNode", "ERROR:キャッシュの初期状態（最新ノード）"),
    ("kCacheListOldNew", "ERROR:キャッシュのリンクリスト（旧新）"),
    ("kCacheOldestNode", "ERROR:キャッシュの初期状態（最旧ノード）"),
    ("kCacheCount", "ERROR:キャッシュのカウント"),
    ("kCacheCycle", "ERROR:キャッシュの循環参照"),
    ("kCacheLink", "ERROR:キャッシュのリンク"),
    ("kCacheRootParent", "ERROR:キャッシュの親子関係"),
    ("kCacheCycleLeft", "ERROR:キャッシュの循環参照(左子)"),
    ("kCacheOrderLeft", "ERROR:キャッシュの親子大小関係(左子)"),
    ("kCacheParentLeft", "ERROR:キャッシュの親子関係(左子)"),
    ("kCacheCycleRight", "ERROR:キャッシュの循環参照(右子)"),
    ("kCacheOrderRight", "ERROR:キャッシュの親子大小関係(右子)"),
    ("kCacheParentRight", "ERROR:キャッシュの親子関係(右子)"),
    # Structure verifier.
    ("kVerifyTitle", "\nWrenbox データベースファイルの情報\n"),
    ("kVerifyCacheTitle", "\n内部メモリー（キャッシュ）の検査\n"),
    ("kVerifyTreeTitle", "\nWrenbox ファイル構造の検査\n"),
    ("kVerifyEmpty", " データは保存されていません。\n"),
    ("kVerifyFreeLink", "ERROR: 削除ページのリンク\n"),
    ("kVerifyCounts", "ERROR: 有効ページと削除ページのカウント\n"),
    ("kVerifyRecords", " 有効レコード数  = %lld\n"),
    ("kVerifyPages", " 有効ページ数    = %lld\n"),
    ("kVerifyFree", " 削除ページ数    = %lld\n"),
    ("kVerifyHeight", " B-Tree の高さ   = %d\n"),
    ("kVerifyFill", " レコード占有率  = %f%%\n"),
    ("kVerifyPageNo", "ERROR: ページ番号(%lld:%lld)部分の不一致"),
    ("kVerifyCount", "ERROR: ページ(%lld)のアイテム数(%d)"),
    ("kVerifyUnderflow", "ERROR: ページ(%lld)のアイテム数（%d:アンダーフロー）"),
    ("kVerifyListPage", "ページ（%lld）親（%lld）最左（%lld）有効アイテム数（%d）"),
    ("kVerifyListChild", " %llu "),
    ("kVerifyKeyOrder", "ERROR: ページ(%lld)内キーの大小関係（%d）"),
    ("kVerifyParent", "ERROR: ページ(%lld)の親子関係"),
    ("kVerifyParentLeftmost", "ERROR: ページ(%lld)の親子関係（最左）"),
    ("kVerifyOrderLeftmost", "ERROR: ページ(%lld)の大小関係（最左）"),
    ("kVerifyParentNth", "ERROR: ページ(%lld)の親子関係（%d番目）"),
    ("kVerifyOrderNth", "ERROR: ページ(%lld)の大小関係（%d番目）"),
]

# The failure table: every failure of the database is one row, thrown by its
# name. Codes are the public WNB_E_ names. Source and line are what a host
# reads from the handle (error_file, error_line): fixed identifiers of the
# failure, not positions in our files, so they never move with edits. A
# message of None stands for the runtime's text for the current errno.
FAILURES = [
    # row                          code                source        line  message
    ("kFailNodeBuffer",            "WNB_E_MEMORY",     "bt_blockio", 129, "kMsgNodeMemory"),
    ("kFailCacheArray",            "WNB_E_MEMORY",     "BT_BlockIo", 224, "kMsgCacheMemory"),
    ("kFailCacheNode",             "WNB_E_MEMORY",     "BT_BlockIo", 228, "kMsgCacheNodeMemory"),
    ("kFailItemBuffer",            "WNB_E_MEMORY",     "bt_pageio",  115, "kMsgNoMemoryItem"),
    ("kFailSwapBuffer",            "WNB_E_MEMORY",     "bt_pageio",  117, "kMsgNoMemorySwap"),
    ("kFailAlreadyOpen",           "WNB_E_HANDLE",     "BT_BlockIo", 769, "kMsgAlreadyOpen"),
    ("kFailCreate",                "WNB_E_OPEN",       "BT_BlockIo", 788, None),
    ("kFailOpen",                  "WNB_E_OPEN",       "BT_BlockIo", 803, None),
    ("kFailFileExists",            "WNB_E_MODE",       "BT_BlockIo", 784, "kMsgFileExists"),
    ("kFailModeSecondLetter",      "WNB_E_MODE",       "BT_BlockIo", 800, "kMsgBadOpenMode"),
    ("kFailModeFirstLetter",       "WNB_E_MODE",       "BT_BlockIo", 808, "kMsgBadOpenMode2"),
    ("kFailUndefinedMode",         "WNB_E_MODE",       "BT_PageIo",  200, "kMsgUndefinedMode"),
    ("kFailBlockSize",             "WNB_E_BLOCK_SIZE", "BT_BlockIo", 817, "kMsgBadBlockSize"),
    ("kFailStoredBlockSize",       "WNB_E_BLOCK_SIZE", "BT_BlockIo", 839, "kMsgBadBlockByteSize"),
    ("kFailSeekHeader",            "WNB_E_SEEK",       "BT_BlockIo", 832, None),
    ("kFailSeekRead",              "WNB_E_SEEK",       "BT_BlockIo", 905, None),
    ("kFailSeekWrite",             "WNB_E_SEEK",       "BT_BlockIo", 926, None),
    ("kFailWrite",                 "WNB_E_WRITE",      "BT_BlockIo", 930, None),
    ("kFailRead",                  "WNB_E_READ",       "BT_BlockIo", 909, None),
    ("kFailBuffers",               "WNB_E_BUFFERS",    "Wrenbox",    136, "kMsgNoMemoryBuffers"),
    ("kFailCacheGrow",             "WNB_E_CACHE",      "BT_BlockIo", 383, "kMsgCacheGrow"),
    ("kFailCacheGrowNode",         "WNB_E_CACHE",      "BT_BlockIo", 386, "kMsgCacheGrowNode"),
    ("kFailKeySize",               "WNB_E_KEY_SIZE",   "BT_PageIo",  153, "kMsgBadKeySize"),
    ("kFailKeySizeMismatch",       "WNB_E_KEY_SIZE",   "BT_PageIo",  195, "kMsgKeySizeMismatch"),
    ("kFailDataSizeMismatch",      "WNB_E_KEY_SIZE",   "BT_PageIo",  196, "kMsgDataSizeMismatch"),
    ("kFailKeyTypeMismatch",       "WNB_E_KEY_TYPE",   "BT_PageIo",  194, "kMsgKeyTypeMismatch"),
    ("kFailDataSize",              "WNB_E_DATA_SIZE",  "BT_PageIo",  154, "kMsgBadDataSize"),
    ("kFailHeaderRead",            "WNB_E_HEADER",     "BT_BlockIo", 836, "kMsgHeaderRead"),
    ("kFailBadId",                 "WNB_E_DAMAGED",    "BT_BlockIo", 842, "kMsgBadId"),
    ("kFailBadTotalBlocks",        "WNB_E_DAMAGED",    "BT_BlockIo", 843, "kMsgBadTotalBlocks"),
    ("kFailBadTopDeleted",         "WNB_E_DAMAGED",    "BT_BlockIo", 845, "kMsgBadTopDeleted"),
    ("kFailDamaged",               "WNB_E_DAMAGED",    "BT_PageIo",  263, "kMsgDamaged"),
    # Refusals added to the ones above: damage found by further checks,
    # arguments, handles that are not open or read-only, one writer per file.
    ("kFailBlockSizeDamaged",      "WNB_E_DAMAGED",    "BT_BlockIo", 839, "kMsgBadBlockByteSize"),
    ("kFailFreeChain",             "WNB_E_DAMAGED",    "BT_BlockIo", 875, "kMsgDamaged"),
    ("kFailBadMaxItems",           "WNB_E_DAMAGED",    "BT_PageIo",  197, "kMsgBadMaxItems"),
    ("kFailBadRootPage",           "WNB_E_DAMAGED",    "BT_PageIo",  198, "kMsgBadRootPage"),
    ("kFailEarlierChange",         "WNB_E_WRITE",      "BT_PageIo",  240, "kMsgFailedChange"),
    ("kFailLocked",                "WNB_E_LOCKED",     "BT_BlockIo", 850, "kMsgLocked"),
    ("kFailJournal",               "WNB_E_JOURNAL",    "BT_BlockIo", 852, "kMsgJournal"),
    ("kFailOutOfMemory",           "WNB_E_MEMORY",     "Wrenbox",     56, "kMsgNodeMemory"),
    ("kFailNotOpen",               "WNB_E_NOT_OPEN",   "Wrenbox",     67, "kMsgNotOpen"),
    ("kFailNoName",                "WNB_E_ARGUMENT",   "Wrenbox",    215, "kMsgNoName"),
    ("kFailBadOperation",          "WNB_E_ARGUMENT",   "Wrenbox",    233, "kMsgBadOperation"),
    ("kFailNoKey",                 "WNB_E_ARGUMENT",   "Wrenbox",    237, "kMsgNoKey"),
    ("kFailNoData",                "WNB_E_ARGUMENT",   "Wrenbox",    239, "kMsgNoData"),
    ("kFailReadOnly",              "WNB_E_WRITE",      "Wrenbox",    241, "kMsgReadOnly"),
    ("kFailNegativeLength",        "WNB_E_ARGUMENT",   "Wrenbox",    255, "kMsgNegativeLength"),
    ("kFailNoBuffer",              "WNB_E_ARGUMENT",   "Wrenbox",    256, "kMsgNoBuffer"),
    ("kFailReadOnlyArea",          "WNB_E_WRITE",      "Wrenbox",    257, "kMsgReadOnly"),
]


def escape(text):
    out = []
    for byte in text.encode("cp932"):
        if byte == 0x0A:
            out.append("\\n")
        elif byte in (0x22, 0x5C) or byte < 0x20 or byte >= 0x7F:
            out.append("\\%03o" % byte)  # octal escapes stop after three digits
        else:
            out.append(chr(byte))
    return "".join(out)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "bt_messages.hpp"
    lines = [
        "// Generated by gen_messages.py from the texts and rows listed there; do not edit.",
        "// The database's texts as CP932 bytes; \"%d\" prints the 32-bit values.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "#include \"zel/zel_database.h\"",
        "",
    ]
    names = set()
    for name, text in TEXTS:
        names.add(name)
        lines.append("// " + text.replace("\n", "\\n"))
        lines.append('inline constexpr char %s[] = "%s";' % (name, escape(text)))
    lines += [
        "",
        "// One failure of the database. `source` and `line` are host-visible",
        "// identifiers of the failure (the handle's error_file and error_line), fixed",
        "// per row; they are not positions in our files. A null message stands for",
        "// the runtime's text for the current errno.",
        "struct BtFailure {",
        "    int32_t code;",
        "    const char* source;",
        "    int32_t line;",
        "    const char* message;",
        "};",
        "",
    ]
    for row, code, source, line, message in FAILURES:
        if message is not None and message not in names:
            raise SystemExit("unknown text " + message)
        lines.append('inline constexpr BtFailure %s{%s, "%s", %d, %s};'
                     % (row, code, source, line, message or "nullptr"))
    lines += ["", "// Every row, for the checks of the table.", "inline constexpr const BtFailure* kFailureTable[] = {"]
    lines += ["    &%s," % row[0] for row in FAILURES]
    lines.append("};")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
