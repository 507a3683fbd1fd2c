/*
 * Gives a test its own folder and wraps making, opening and filling a container there. Container
 * names pass through at(), so they land in dir_, and the caller owns the returned pointer. A
 * failed status is reported with its message by a non-fatal check, since gtest's fatal ones need a
 * void function; a test therefore runs on after a failed helper.
 */
#pragma once
// A scratch folder with helpers to make containers and page fixtures.

#include "store/dv.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace pvtest {

class StoreTest : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return dir_ / name; }

    std::unique_ptr<pv::TDV> create(const std::string& name = "c.wp",
                                    const std::string& pass = "pw") {
        pv::Status st;
        auto dv = pv::TDV::createNew(at(name), pass, &st);
        EXPECT_TRUE(st.ok()) << st.message();
        return dv;
    }

    std::unique_ptr<pv::TDV> open(const std::string& name = "c.wp",
                                  const std::string& pass = "pw") {
        pv::Status st;
        auto dv = pv::TDV::openExisting(at(name), pass, &st);
        EXPECT_TRUE(st.ok()) << st.message();
        return dv;
    }

    // Hands the status back unjudged, for opens that are meant to fail. It checks that a pointer
    // comes back exactly when the status is ok, and the container closes again on return.
    pv::Status openStatus(const std::string& name, const std::string& pass = "pw") {
        pv::Status st;
        auto dv = pv::TDV::openExisting(at(name), pass, &st);
        EXPECT_EQ(dv != nullptr, st.ok());
        return st;
    }

    // Stores a disk file in the folder with fixed dates.
    int add(pv::TDV& dv, int folder, const std::string& path, const std::string& stored = "",
            const std::string& companionFolder = "") {
        pv::TDV::AddFileArgs a;
        a.folder = folder;
        a.sourcePath = path;
        a.storedName = stored;
        a.companionFolder = companionFolder;
        a.createdDate = "20250110";
        a.modifiedDate = "20250111";
        a.accessedDate = "20250112";
        int index = -1;
        pv::Status st = dv.addFile(a, &index);
        EXPECT_TRUE(st.ok()) << st.message();
        return index;
    }

    ScratchDir dir_;
};

}  // namespace pvtest
