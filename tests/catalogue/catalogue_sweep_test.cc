// Every catalogue operation, sent through its accessor to trelvane-sim, whose
// route table is written apart from the client's: a name, method or path
// that differs on either side fails here (127.0.16.1-127.0.16.9).
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "managementsdk/catalogue.h"
#include "managementsdk/managementsdk.h"
#include "managementsdk/testkit/test_config.h"
#include "simulator/catalogue.h"
#include "trelvane/testkit/resource_fixture.h"
#include "unirest/unirest.h"

namespace {

using managementsdk::CatalogueOperation;
using managementsdk::CatalogueOperations;
using operation::RawCall;
using trelvane::testkit::Sent;
using trelvane::testkit::SimCluster;

std::unique_ptr<managementsdk::TRELVANEMANAGEMENTSDK> SignIn(const SimCluster& sim) {
  auto client =
      managementsdk::NewTrelvaneSdkClient(sim.ip(), "admin", trelvane::testkit::kPassword, "LOCAL");
  EXPECT_TRUE(client.has_value()) << client.error().text();
  return client ? *std::move(client) : nullptr;
}

// A call with every path parameter filled (identifiers as integers, the rest
// as strings) and a JSON body for the methods that carry one; `*sent_path`
// is the path the cluster must see.
RawCall FilledCall(const CatalogueOperation& op, std::string* sent_path) {
  RawCall call;
  *sent_path = std::string(op.path);
  for (std::string_view name : operation::PathParameters(op.path)) {
    std::string value;
    if (name == "id" || name.ends_with("Id")) {
      call.path[std::string(name)] = int64_t{4711};
      value = "4711";
    } else {
      value = "x-" + std::string(name);
      call.path[std::string(name)] = value;
    }
    sent_path->replace(sent_path->find("{" + std::string(name) + "}"), name.size() + 2, value);
  }
  if (op.method != unirest::HttpMethod::kGet && op.method != unirest::HttpMethod::kDelete)
    call.body = "{}";
  return call;
}

std::string Describe(const CatalogueOperation& op) {
  return std::string(op.controller) + "." + std::string(op.name) + " " +
         std::string(unirest::ToString(op.method)) + " " + std::string(op.path);
}

TEST(CatalogueSweepTest, EveryOperationReachesItsRouteThroughItsAccessor) {
  SimCluster sim("127.0.16.1");
  ASSERT_TRUE(sim.Start());
  auto client = SignIn(sim);
  ASSERT_NE(client, nullptr);

  for (const CatalogueOperation& op : CatalogueOperations()) {
    SCOPED_TRACE(Describe(op));
    const size_t before = sim.Requests().size();
    std::string want_path;
    RawCall call = FilledCall(op, &want_path);
    apihelper::Result<std::string> answer = op.invoke(*client, call);
    EXPECT_TRUE(answer.has_value()) << answer.error().text();
    if (!answer) continue;  // every wrong line shows, not only the first
    EXPECT_TRUE(*answer == "{}" || *answer == "[]") << *answer;

    std::vector<Sent> sent = sim.Requests();
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().method, unirest::ToString(op.method));
    EXPECT_EQ(sent.back().path, want_path);
    EXPECT_EQ(sent.back().body, call.body.value_or(""));
  }
}

TEST(CatalogueSweepTest, WithoutATokenEveryOperationStopsBeforeSending) {
  SimCluster sim("127.0.16.2");
  ASSERT_TRUE(sim.Start());
  managementsdk::TRELVANEMANAGEMENTSDK_IMPL client(managementsdk::testkit::ConfigFor(sim.ip()));

  for (const CatalogueOperation& op : CatalogueOperations()) {
    SCOPED_TRACE(Describe(op));
    std::string unused;
    apihelper::Result<std::string> answer = op.invoke(client, FilledCall(op, &unused));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().text(), operation::kMissingTokenError);
  }
  EXPECT_THAT(sim.Requests(), ::testing::IsEmpty());
}

// The simulator's table holds the same operations under the same names,
// methods and paths: an operation or a whole controller missing on one side
// fails here.
TEST(CatalogueSweepTest, BothTablesNameTheSameOperations) {
  using Row = std::tuple<std::string, std::string, std::string, std::string>;
  std::set<Row> client_rows;
  for (const CatalogueOperation& op : CatalogueOperations()) {
    client_rows.insert({std::string(op.controller), std::string(op.name),
                        std::string(unirest::ToString(op.method)), std::string(op.path)});
  }
  std::set<Row> sim_rows;
  for (const simulator::CatalogueEntry& e : simulator::Catalogue()) {
    sim_rows.insert({std::string(e.controller), std::string(e.operation),
                     std::string(simulator::MethodName(e.method)), std::string(e.path)});
  }
  EXPECT_EQ(client_rows.size(), CatalogueOperations().size());
  auto only_in = [](const std::set<Row>& a, const std::set<Row>& b) {
    std::vector<std::string> out;
    for (const Row& r : a) {
      if (!b.contains(r))
        out.push_back(std::get<0>(r) + "." + std::get<1>(r) + " " + std::get<2>(r) + " " +
                      std::get<3>(r));
    }
    return out;
  };
  EXPECT_THAT(only_in(client_rows, sim_rows), ::testing::IsEmpty()) << "in the client's table only";
  EXPECT_THAT(only_in(sim_rows, client_rows), ::testing::IsEmpty())
      << "in the simulator's table only";
}

}  // namespace
