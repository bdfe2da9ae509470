// The program's own texts, as GBK bytes so the source file's encoding never matters.
#pragma once

namespace texts {

// "Tamvoril 制作：Oskavel"
constexpr char kCaption[] = "Tamvoril \xD6\xC6\xD7\xF7\xA3\xBA"
                            "Oskavel";
// "可以在安装了扫描仪的电脑上Tamvoril，不用再到处找了！"
constexpr char kHint[] = "\xBF\xC9\xD2\xD4\xD4\xDA\xB0\xB2\xD7\xB0\xC1\xCB\xC9\xA8\xC3\xE8\xD2\xC7"
                         "\xB5\xC4\xB5\xE7\xC4\xD4\xC9\xCF"
                         "Tamvoril"
                         "\xA3\xAC\xB2\xBB\xD3\xC3\xD4\xD9\xB5\xBD\xB4\xA6\xD5\xD2\xC1\xCB\xA3\xA1";
// "启动扫描仪"
constexpr char kStartScanner[] = "\xC6\xF4\xB6\xAF\xC9\xA8\xC3\xE8\xD2\xC7";
// "创建快捷方式"
constexpr char kCreateShortcut[] = "\xB4\xB4\xBD\xA8\xBF\xEC\xBD\xDD\xB7\xBD\xCA\xBD";
// "官网"
constexpr char kHomePage[] = "\xB9\xD9\xCD\xF8";
// "错误"
constexpr char kErrorTitle[] = "\xB4\xED\xCE\xF3";
// "运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n"
constexpr char kWindowFailed[] = "\xD4\xCB\xD0\xD0\xCA\xB1\xB3\xF6\xB4\xED!\r\n\r\n"
                                 "\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xA3\xBA"
                                 "\xD4\xD8\xC8\xEB\xC6\xF4\xB6\xAF\xB4\xB0\xBF\xDA\xCA\xA7\xB0\xDC\r\n";
// "启动扫描仪.lnk"
constexpr char kShortcutFile[] = "\xC6\xF4\xB6\xAF\xC9\xA8\xC3\xE8\xD2\xC7.lnk";

} // namespace texts
