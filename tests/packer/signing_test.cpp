// Installers from the real stub, signed as a vendor signs them: ztpack
// writes them ready to sign, and reads them signed as the installer does.
// Needs the stub beside ztpack, osslsigncode and openssl.
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "package/portable/package_verify.h"
#include "pe_test_image.h"
#include "ztpack_run.h"

namespace ztpack {
namespace {

const std::string kStub = StubBesideZtpack();
const std::string kSign = std::string(ZT_SOURCE_DIR) + "/tools/ztpack/sign_throwaway.sh";

uint32_t Field(const std::string& file, size_t at) { return zt::test::Get32(reinterpret_cast<const uint8_t*>(&file[at])); }

// Where the stub's headers put the checksum and data directory 4 (it is PE32).
size_t PeOffset(const std::string& file) { return Field(file, 0x3C); }
size_t ChecksumAt(const std::string& file) { return PeOffset(file) + 24 + 64; }
size_t CertificateEntryAt(const std::string& file) { return PeOffset(file) + 24 + 96 + 4 * 8; }

uint32_t ChecksumByDefinition(const std::string& file) {
  return zt::test::PeChecksumByDefinition(reinterpret_cast<const uint8_t*>(file.data()), file.size(), ChecksumAt(file));
}

class Signing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Exists(kStub)) GTEST_SKIP() << "no stub beside ztpack (" << kStub << ")";
    if (Shell("command -v osslsigncode && command -v openssl").status != 0) {
      GTEST_SKIP() << "osslsigncode or openssl is missing; scripts/setup.sh installs them";
    }
  }
};

// Each size of the package moves the signer's zero padding through its
// eight lengths; the signed installer must read the same whatever it is.
TEST_F(Signing, BuiltInstallersSignVerifyAndLoseTheirSignatureAgainForEveryPadding) {
  TempDir d;
  mkdir((d / "src").c_str(), 0777);
  WriteFile(d / "src/readme.txt", "Read me.\r\n");
  const std::string built_path = d / "built.exe", signed_path = d / "signed.exe", removed_path = d / "removed.exe";
  for (size_t extra = 0; extra < 8; ++extra) {
    WriteFile(d / "src/data.bin", std::string(1000 + extra, 'x'));
    const Result build = Ztpack({"build", d / "src", "-o", built_path, "--stub", kStub, "-q"});
    ASSERT_EQ(build.status, 0) << Describe(build);
    const std::string built = ReadFile(built_path);
    const size_t padding = (8 - built.size() % 8) % 8;
    SCOPED_TRACE("padding " + std::to_string(padding));

    // Ready to sign: the checksum is right for the whole file. osslsigncode
    // counts it too, but leaves out an odd last byte, which Windows adds.
    EXPECT_EQ(Field(built, ChecksumAt(built)), ChecksumByDefinition(built));
    if (built.size() % 2 == 0) {
      const Result report = Shell("osslsigncode verify " + ShellQuoted(built_path));
      EXPECT_EQ(report.out.find("invalid PE checksum"), std::string::npos) << report.out;
    }

    const Result sign = Shell(kSign + " " + ShellQuoted(built_path) + " " + ShellQuoted(signed_path));
    ASSERT_EQ(sign.status, 0) << sign.out;
    const Result checked = Shell("osslsigncode verify -CAfile " + ShellQuoted(d / "cert.pem") + " " + ShellQuoted(signed_path));
    EXPECT_EQ(checked.status, 0) << checked.out;
    const std::string signed_file = ReadFile(signed_path);
    ASSERT_EQ(Field(signed_file, CertificateEntryAt(signed_file)), built.size() + padding);
    const std::string table = std::to_string(signed_file.size() - built.size() - padding);

    const Result verify = Ztpack({"verify", signed_path});
    EXPECT_EQ(verify.status, 0) << Describe(verify);
    EXPECT_NE(verify.out.find("\nsigned: yes (certificate table of " + table + " bytes)\n"), std::string::npos)
        << verify.out;
    // The same entries as before signing.
    std::string listed = Ztpack({"list", built_path}).out;
    listed.replace(listed.rfind("signed: no"), std::string::npos, "signed: yes (certificate table of " + table + " bytes)\n");
    EXPECT_EQ(Ztpack({"list", signed_path}).out, listed);

    std::string damaged = signed_file;
    damaged[built.size() - zt::kTrailerSize - 1] ^= 0x04;  // the last entry's last byte
    WriteFile(d / "damaged.exe", damaged);
    const Result rejected = Ztpack({"verify", d / "damaged.exe"});
    EXPECT_EQ(rejected.status, 1);
    EXPECT_NE(rejected.err.find(std::string(zt::DescribePackageCheck(zt::PackageCheck::kDataCrc)) +
                                "; signed: yes (certificate table of " + table + " bytes)"),
              std::string::npos)
        << rejected.err;

    // Taking the signature off keeps the padding: the unsigned bytes, the
    // zeros, and a checksum counted again for the longer file.
    ASSERT_EQ(Shell("osslsigncode remove-signature -in " + ShellQuoted(signed_path) + " -out " + ShellQuoted(removed_path)).status, 0);
    std::string expected = built + std::string(padding, '\0');
    const uint32_t checksum = ChecksumByDefinition(expected);
    for (int i = 0; i < 4; ++i) expected[ChecksumAt(expected) + i] = char(checksum >> (8 * i));
    EXPECT_TRUE(ReadFile(removed_path) == expected);
    unlink(removed_path.c_str());
  }
}

TEST_F(Signing, ASignedStubIsRefused) {
  TempDir d;
  mkdir((d / "src").c_str(), 0777);
  WriteFile(d / "src/a.txt", "a");
  ASSERT_EQ(Shell(kSign + " " + ShellQuoted(kStub) + " " + ShellQuoted(d / "signed-stub.exe")).status, 0);
  const Result r = Ztpack({"build", d / "src", "-o", d / "setup.exe", "--stub", d / "signed-stub.exe"});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_NE(r.err.find(d / "signed-stub.exe: already signed (it carries a certificate table of "), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("sign after packing"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(d / "setup.exe"));
}

}  // namespace
}  // namespace ztpack
