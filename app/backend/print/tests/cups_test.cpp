#include <gtest/gtest.h>

#include <sstream>

#include "app/backend/print/print_jobs.hpp"
#include "app/backend/print/tests/cups_server.hpp"

namespace ulvo::print {
namespace {

using ulvo::testing::CupsServer;
using ulvo::testing::job_id_of;

// The value of one option in the backend's option text ("a=1 b=2 ...").
std::string option(const std::string& options, const std::string& name) {
  std::istringstream words(options);
  for (std::string word; words >> word;)
    if (word.rfind(name + "=", 0) == 0) return word.substr(name.size() + 1);
  return "";
}

TEST(RealCups, PrintFileReachesTheQueueWithItsOptions) {
  CupsServer cups;
  ASSERT_EQ(cups.failure(), "");
  ulvo::testing::ScratchDir dir;
  const std::string pdf = dir / "Rapport annuel.pdf";
  const std::string bytes = "%PDF-1.4\n% bytes as sent\n\x01\x02\xFF trailer\n%%EOF\n";
  ulvo::testing::write_file(pdf, bytes);

  auto answer = print_file(pdf, " 1 - 2 ; 4 ", {CupsServer::queue, 3, "two-sided-short-edge", false}, cups.env());
  ASSERT_TRUE(answer) << answer.error();
  int id = job_id_of(*answer);
  ASSERT_GT(id, 0) << *answer;
  auto job = cups.wait_job(id);
  ASSERT_TRUE(job) << cups.error_log();
  ASSERT_EQ(job->args.size(), 6u);
  EXPECT_EQ(job->args[2], "Rapport annuel");
  EXPECT_EQ(job->args[3], "3");
  EXPECT_EQ(option(job->args[4], "sides"), "two-sided-short-edge");
  EXPECT_EQ(option(job->args[4], "page-ranges"), "1-2,4");
  EXPECT_TRUE(job->bytes == bytes);

  // A queue the server does not know: lp's own error text, whatever its language.
  auto unknown = print_file(pdf, "", {"nulle-part", 1, "one-sided", false}, cups.env());
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().find("lp: "), std::string::npos) << unknown.error();
}

}  // namespace
}  // namespace ulvo::print
