/*
 * Shows a container's header values, byte usage and text encoding, either as one JSON object or as
 * rows of label and value. openContainer supplies the open TDV or an exit code, and both forms
 * then read from that same object, so they report the same figures. The mixed fields have one
 * helper for each form, and both helpers tell the password from an entry by a negative index.
 */
#include "cli/commands/commands.h"
#include "cli/output.h"

#include <iomanip>
#include <ostream>

namespace pv::cli {
namespace {

std::string mixedFieldText(const TDV& dv, const MixedField& m) {
    // A negative index stands for the password and has no directory entry, so it must be caught
    // before nameAt is asked. For index 4 named Travel/Rome the text ends in: of entry 4
    // "Travel/Rome".
    if (m.index < 0) return "the password";
    return "the " + std::string(textFieldName(m.field)) + " of entry " + std::to_string(m.index) +
           " \"" + dv.directory().nameAt(m.index) + "\"";
}

nlohmann::json mixedFieldsJson(const TDV& dv) {
    // Started as an array so that a container without mixed fields gives [] in the output; a
    // default json value would print as null.
    nlohmann::json out = nlohmann::json::array();
    for (const MixedField& m : dv.mixedFields()) {
        // The password's object has the field key alone, so a reader of the JSON must look for
        // index and name before using them.
        out.push_back(m.index < 0 ? nlohmann::json{{"field", "password"}}
                                  : nlohmann::json{{"index", m.index},
                                                   {"name", dv.directory().nameAt(m.index)},
                                                   {"field", textFieldName(m.field)}});
    }
    return out;
}

class InfoCommand final : public Command {
public:
    InfoCommand()
        : Command({"info",
                   "CONTAINER [--json]",
                   "Show the header, the entry count and how the file's bytes are used.",
                   {kPasswordStdin, kJson},
                   1,
                   1}) {}

    int run(Context& ctx) const override {
        int code = kExitOk;
        // A null result means the exit code is already in code, and there is nothing left to show.
        std::unique_ptr<TDV> dv = openContainer(ctx, &code);
        if (!dv) return code;
        const TDVHeader& header = dv->header();
        // The directory, not the header field: the header's count is only
        // brought up to date by a flush.
        const int entries = dv->directory().count();
        if (ctx.has(kJson)) {
            // nlohmann::json keeps the keys of an object sorted by name, so the output order is
            // not the order written here.
            printJson(ctx.out, nlohmann::json{
                                   {"container", ctx.container()},
                                   {"signature", header.getSignature()},
                                   {"version", header.version},
                                   {"subVersion", header.subVersion},
                                   {"createdDate", header.getCreatedDate()},
                                   {"entryCount", entries},
                                   {"directoryOffset", header.directoryOffset},
                                   {"fileSize", dv->fileSize()},
                                   {"liveBytes", dv->liveBytes()},
                                   {"gapBytes", dv->gapBytes()},
                                   {"namesEncoding", dv->namesEncoding()},
                                   {"namesEncodingDetected", dv->namesEncodingDetected()},
                                   {"mixedFields", mixedFieldsJson(*dv)},
                               });
            return kExitOk;
        }
        // setw lasts for one output, so the width of 18 covers the label alone, while left is
        // sticky and has to be turned back to right. The longest labels have 16 characters, which
        // leaves two blanks; one of 18 or more would run into its value.
        auto row = [&ctx](const char* label) -> std::ostream& {
            return ctx.out << std::left << std::setw(18) << label << std::right;
        };
        row("container") << ctx.container() << '\n';
        row("signature") << header.getSignature() << '\n';
        row("version") << header.version << '\n';
        row("sub-version") << header.subVersion << '\n';
        row("created") << header.getCreatedDate() << '\n';
        row("entries") << entries << '\n';
        row("directory offset") << header.directoryOffset << '\n';
        row("file size") << dv->fileSize() << '\n';
        row("live bytes") << dv->liveBytes() << '\n';
        row("gap bytes") << dv->gapBytes() << '\n';
        row("names encoding") << dv->namesEncoding()
                              << (dv->namesEncodingDetected()
                                      ? " (detected: every text is UTF-8)"
                                      : " (chosen: the texts are not all UTF-8)")
                              << '\n';
        // The label is repeated for each mixed field, and no such row appears when there are none.
        for (const MixedField& m : dv->mixedFields()) {
            row("UTF-8 among them") << mixedFieldText(*dv, m) << '\n';
        }
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> makeInfoCommand() {
    return std::make_unique<InfoCommand>();
}

}  // namespace pv::cli
