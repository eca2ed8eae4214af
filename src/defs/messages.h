// The texts that the definitions print on the error stream, in one place.
#pragma once

namespace morva::defs_msg {

constexpr unsigned char kBell = 7;  // begins warnings and re-open notices

// Fatal error codes raised here.
constexpr int kFatalPoolFull = 1;
// Raised before a named .DM takes a table slot; an unnamed one takes none, so a full table does
// not stop it.
constexpr int kFatalMacros = 5;
constexpr int kFatalStrings = 6;
constexpr int kFatalLock = 9;
// For a name already in the table whose file is closed; a new name fails with kFatalCreate
// instead.
constexpr int kFatalRewrite = 10;
constexpr int kFatalCreate = 11;
constexpr int kFatalRegisters = 13;
constexpr int kFatalDiversions = 14;

// Macros.
constexpr const char kDmUnnamed[] = ".DM is UNnamed\n";

// Strings and registers.
constexpr const char kDsWarning[] = "%cWarning: <%s> was defined to be <%.*s>\n";
constexpr const char kDsNow[] = "...now it is defined to be <%s>\n";
constexpr const char kRgNoName[] = ".RG has no name\n";

// Diversions.
constexpr const char kDefaultDiversion[] = "JUNK.$$$";
constexpr const char kDiNoName[] = "DIVERSION has no name, %s assumed\n";
// No newline: kDiRewritten ends the line, and only after the file has opened.
constexpr const char kDiReopen[] = "%c <%s> ";
constexpr const char kDiRewritten[] = "rewritten for .DI\n";
constexpr const char kClosing[] = "closing %s ";
constexpr const char kCloseOk[] = "[O.K.]\n";
constexpr const char kCloseBad[] = "****bad close****\n";

// Listings.
constexpr const char kListEnd[] = "-----------\n";
constexpr const char kStringsHead[] = "ENTRIES in substitution table:\n";
// Must take the same arguments as kMacroEntry, since list_bodies passes either one name length,
// name, body length, body.
constexpr const char kStringEntry[] = "U: <%.*s> <%.*s>\n";
constexpr const char kMacrosHead[] = "The following macros have been defined:\n";
constexpr const char kMacroEntry[] = "Macro name: %.*s\n%.*s\n";
constexpr const char kRegistersHead[] = "REGISTERS and <values>:\n";
constexpr const char kRegisterEntry[] = "%.*s    <%d>\n";
constexpr const char kDiversionsHead[] = "Diversion files:\n";
// The character count includes one extra per line, so a line of 5 bytes adds 6. kOpen or kClosed
// supplies the closing bracket and newline.
constexpr const char kDiversionEntry[] = "%.*s: %d characters, %d lines [%s";
constexpr const char kOpen[] = "open]\n";
constexpr const char kClosed[] = "closed]\n";

}  // namespace morva::defs_msg
