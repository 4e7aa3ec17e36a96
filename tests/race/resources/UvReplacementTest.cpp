/*
 * Checks ApplyUvReplacementRecords, which looks below a root node for the mesh a record names and
 * copies one of its named texture-coordinate sets over another. The call is expected to return 1
 * for an applied record and 0 for one that cannot be applied. Record builds the input and UvMesh
 * the mesh; ReadUvSet then shows which sets changed, and LogCapture counts the lines logged about
 * duplicates and unusable meshes.
 */
#include "race/resources/UvReplacement.h"

#include "race/resources/UvReplacementTestSupport.h"
#include "scene/Node.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace UvReplacementTestLocal {

using namespace Ro3;
using namespace Ro3Test;

UvReplacement Record(const char* mesh, const char* from, const char* to)
{
    UvReplacement record;
    record.id = mesh;
    record.from = from;
    record.to = to;
    return record;
}

TEST(UvReplacement, CopiesTheSourceSetIntoTheTargetWithoutCase)
{
    Ptr<Node> root(new Node());
    Ptr<LMesh> mesh = UvMesh("hill", {"Map1", "lightMap", "detail"}, true);
    root->AttachChild(mesh.Get());
    // Set numbers follow the order of the names: Map1 is 0, lightMap 1 and detail 2. The record
    // copies set 0 over set 1, so set 2 has to stay zero and the source has to stay as it was.
    EXPECT_EQ(ApplyUvReplacementRecords(root.Get(), {Record("hill", "map1", "LIGHTMAP")}), 1);
    EXPECT_EQ(ReadUvSet(*mesh, 1), kFirstSet);
    EXPECT_EQ(ReadUvSet(*mesh, 2), kZeroSet);
    EXPECT_EQ(ReadUvSet(*mesh, 0), kFirstSet);
    // Unlocked again: the next record can lock the sets.
    EXPECT_EQ(mesh->GetVertices()->GetOpenAccessCount(), 0);
    // Set 1 now holds the coordinates of set 0, so copying it on to set 2 brings the first set
    // there as well.
    EXPECT_EQ(ApplyUvReplacementRecords(root.Get(), {Record("hill", "lightmap", "detail")}), 1);
    EXPECT_EQ(ReadUvSet(*mesh, 2), kFirstSet);
}

TEST(UvReplacement, AMeshNamedTwiceIsReplacedInTheFirstOnly)
{
    Ptr<Node> root(new Node());
    Ptr<LMesh> first = UvMesh("hill", {"map1", "lightmap"}, true);
    Ptr<LMesh> second = UvMesh("hill", {"map1", "lightmap"}, true);
    // The second mesh hangs one level deeper than the first, so the duplicate has to be noticed
    // inside a nested group too.
    Ptr<Node> group(new Node());
    // A node of the same name is no mesh and does not count.
    Ptr<Node> sameName(new Node());
    sameName->SetName("hill");
    root->AttachChild(sameName.Get());
    root->AttachChild(first.Get());
    group->AttachChild(second.Get());
    root->AttachChild(group.Get());
    LogCapture log;
    EXPECT_EQ(ApplyUvReplacementRecords(root.Get(), {Record("hill", "map1", "lightmap")}), 1);
    EXPECT_EQ(log.Count("found more than one TriMeshes named 'hill'"), 1);
    EXPECT_EQ(ReadUvSet(*first, 1), kFirstSet);
    EXPECT_EQ(ReadUvSet(*second, 1), kZeroSet);
}

TEST(UvReplacement, UnusableMeshesAreLoggedAndLeftAlone)
{
    struct Case {
        const char* what;
        std::vector<const char*> sets;
        bool effect;
        UvReplacement record;
        const char* line;
    };
    // With no sets at all both names are missing; the expected line names map1, the source.
    const Case cases[] = {
        {"no effect", {"map1", "lightmap"}, false, Record("hill", "map1", "lightmap"), "mesh 'hill' without effect"},
        {"no source", {"map1", "lightmap"}, true, Record("hill", "map2", "lightmap"),
         "cannot perform uv replacement, uvset 'map2' not found in mesh 'hill'"},
        {"no target", {"map1", "lightmap"}, true, Record("hill", "map1", "shadow"),
         "cannot perform uv replacement, uvset 'shadow' not found in mesh 'hill'"},
        {"no sets", {}, true, Record("hill", "map1", "lightmap"),
         "cannot perform uv replacement, uvset 'map1' not found in mesh 'hill'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ptr<Node> root(new Node());
        Ptr<LMesh> mesh = UvMesh("hill", c.sets, c.effect);
        root->AttachChild(mesh.Get());
        LogCapture log;
        EXPECT_EQ(ApplyUvReplacementRecords(root.Get(), {c.record}), 0);
        EXPECT_EQ(log.Count(c.line), 1);
        // The case without sets has no set 1 to read back, so the return value and the log line
        // are its whole check.
        if (c.sets.size() > 1) {
            EXPECT_EQ(ReadUvSet(*mesh, 1), kZeroSet);
        }
    }
    EXPECT_EQ(ApplyUvReplacementRecords(nullptr, {Record("hill", "a", "b")}), 0);
}

} // namespace UvReplacementTestLocal
