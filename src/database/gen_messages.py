#!/usr/bin/env python3
"""Writes bt_messages.hpp: the database's message and report texts as CP932
bytes. Hosts read these texts byte for byte, so the source holds escapes, not
UTF-8. Run from this folder after changing a text: python3 gen_messages.py"""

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
    lines = [
        "// Generated by gen_messages.py from the texts listed there; do not edit.",
        "// The database's texts as CP932 bytes; \"%d\" prints the 32-bit values.",
        "#pragma once",
        "",
    ]
    for name, text in TEXTS:
        lines.append("// " + text.replace("\n", "\\n"))
        lines.append('inline constexpr char %s[] = "%s";' % (name, escape(text)))
    with open("bt_messages.hpp", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
