// upgrade-pack create, info and verify, run as a separate program.

#include "signingkey.h"
#include "testing/namedcase.h"
#include "testing/packagefixture.h"
#include "testing/programrun.h"
#include "upgrade/signaturerecord.h"
#include "upgrade/upgradeviewmodel.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using testing_support::caseName;
using testing_support::NamedCase;
using testing_support::ProgramRun;
using testing_support::runProgram;
using Upgrade::PackageWriter;

namespace {

const QString Pack = QStringLiteral(UPGRADE_PACK);

// One error line naming the program, nothing on stdout.
void expectOneErrorLine(const ProgramRun& run, int exitCode, const QString& containing)
{
    EXPECT_EQ(run.exitCode, exitCode);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.startsWith(QLatin1String("upgrade-pack: "))) << run.err.toStdString();
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(containing))
        << run.err.toStdString() << " lacks " << containing.toStdString();
}

const QByteArray kernel = PackageFixture::imageData(5000, 1);
// Spans two of the device's chunks.
const QByteArray rootfs = PackageFixture::imageData(6 * 1024 * 1024 + 3, 2);

QByteArray flipLastByte(QByteArray bytes)
{
    bytes[bytes.size() - 1] = static_cast<char>(bytes.at(bytes.size() - 1) ^ 0x20);
    return bytes;
}

// Each test starts with the two images and the package made of them.
class UpgradePackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fixture.writeBytes(kernel, QStringLiteral("kernel.img"));
        fixture.writeBytes(rootfs, QStringLiteral("rootfs.img"));
        const ProgramRun created = runProgram(Pack,
                                              {"create", "-o", path("pkg.bin"), "--main-version", "3.1.0",
                                               "--data-version", "3.1.7", "--type", "kernel", "--type",
                                               "rootfs", path("kernel.img"), path("rootfs.img")});
        ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    }

    QString path(const char* name) const { return fixture.path(QLatin1String(name)); }

    PackageFixture fixture;
};

TEST_F(UpgradePackTest, CreatedPackageVerifiesOnTheToolAndTheDevice)
{
    const ProgramRun verified = runProgram(Pack, {"verify", path("pkg.bin")});
    EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    EXPECT_TRUE(verified.err.isEmpty());
    EXPECT_TRUE(verified.out.contains(QLatin1String("2 images")));

    EXPECT_TRUE(Upgrade::UpgradeViewModel().upgradeCheck(path("pkg.bin")));
}

TEST_F(UpgradePackTest, InfoShowsTheImageTable)
{
    const ProgramRun text = runProgram(Pack, {"info", path("pkg.bin")});
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains(QStringLiteral("#2 rootfs: offset ")));
    EXPECT_TRUE(text.out.contains(PackageWriter::md5Hex(rootfs)));
}

TEST_F(UpgradePackTest, FailedCreateLeavesNothingBehind)
{
    const QStringList before = QDir(fixture.path(".")).entryList(QDir::Files);
    const ProgramRun run
        = runProgram(Pack, {"create", "-o", path("new.bin"), path("kernel.img"), path("missing.img")});
    expectOneErrorLine(run, 1, QStringLiteral("missing.img"));
    EXPECT_EQ(QDir(fixture.path(".")).entryList(QDir::Files), before);
}

struct VerifyFailure : NamedCase
{
    PackageFixture::Damage damage;
    QString reason;
};

class UpgradePackVerifyFailureTest : public UpgradePackTest, public testing::WithParamInterface<VerifyFailure>
{
};

TEST_P(UpgradePackVerifyFailureTest, ExitsOneWithOneLine)
{
    fixture.writeBytes(GetParam().damage(fixture.read("pkg.bin")), QStringLiteral("damaged.bin"));
    expectOneErrorLine(runProgram(Pack, {"verify", path("damaged.bin")}), 1, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, UpgradePackVerifyFailureTest,
    testing::Values(
        VerifyFailure{"WrongMagic", PackageFixture::patched(0, "Vesq"), "not an upgrade package"},
        VerifyFailure{"WrongImageMagic", PackageFixture::recordMagic(1, "VESK"),
                      "image 2 of 2: record does not start with \"Vesk\""},
        VerifyFailure{"Truncated", PackageFixture::truncated(10), "(file ends 10 bytes early)"},
        // The last byte of the file is the second image's last data byte.
        VerifyFailure{"ChangedByte", flipLastByte,
                      QStringLiteral("expected \"%1\", computed \"%2\"")
                          .arg(PackageWriter::md5Hex(rootfs), PackageWriter::md5Hex(flipLastByte(rootfs)))}),
    caseName<VerifyFailure>);

// ---- signatures ----------------------------------------------------------------

// An Ed25519 private key in PEM form: the PKCS#8 frame around a 32-byte seed.
QByteArray privateKeyPem(char seed)
{
    const QByteArray der = QByteArray::fromHex("302e020100300506032b657004220420") + QByteArray(32, seed);
    return "-----BEGIN PRIVATE KEY-----\n" + der.toBase64() + "\n-----END PRIVATE KEY-----\n";
}

struct TrustCase : NamedCase
{
    std::vector<QStringList> steps; // runs that must succeed first; <maker>, <other>: private keys
    PackageFixture::Damage damage;
    int exitCode;
    QString line; // on stdout when verified, else the error line; <id>: the signer's key id
};

class UpgradePackTrustTest : public UpgradePackTest, public testing::WithParamInterface<TrustCase>
{
};

TEST_P(UpgradePackTrustTest, VerifyNamesTheSignatureByLineAndExitCode)
{
    fixture.writeBytes(privateKeyPem(1), QStringLiteral("maker.pem"));
    fixture.writeBytes(privateKeyPem(2), QStringLiteral("other.pem"));
    QString error;
    const Upgrade::SigningKey maker = Upgrade::SigningKey::fromFile(path("maker.pem"), &error);
    fixture.writeBytes(maker.publicKey().pem(), QStringLiteral("maker.pub.pem"));
    for (QStringList step : GetParam().steps) {
        step.replaceInStrings(QRegularExpression("<([^>]+)>"), fixture.path(QStringLiteral("\\1")));
        ASSERT_EQ(runProgram(Pack, step).exitCode, 0) << step.join(' ').toStdString();
    }
    if (GetParam().damage)
        fixture.writeBytes(GetParam().damage(fixture.read("pkg.bin")), QStringLiteral("pkg.bin"));

    const ProgramRun run = runProgram(Pack, {"verify", path("pkg.bin"), "--trust", path("maker.pub.pem")});
    const QString id = Upgrade::Package::keyIdText(
        Upgrade::SigningKey::fromFile(path(run.exitCode == 5 ? "other.pem" : "maker.pem"), &error)
            .publicKey()
            .id());
    QString line = GetParam().line;
    line.replace(QStringLiteral("<id>"), id);
    if (GetParam().exitCode != 0)
        return expectOneErrorLine(run, GetParam().exitCode, line);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.endsWith(line + '\n')) << run.out.toStdString();
}

const QStringList signByMaker = {"sign", "<pkg.bin>", "--key", "<maker.pem>"};
const QStringList signByOther = {"sign", "<pkg.bin>", "--key", "<other.pem>"};

INSTANTIATE_TEST_SUITE_P(
    Signatures, UpgradePackTrustTest,
    testing::Values(TrustCase{"Signed", {signByMaker}, {}, 0, "2 images, signed by <id>: valid"},
                    TrustCase{"CreatedSigned",
                              {{"create", "-o", "<pkg.bin>", "--sign", "<maker.pem>", "<kernel.img>"}},
                              {},
                              0,
                              "1 images, signed by <id>: valid"},
                    TrustCase{"SignedAgainReplacesTheRecord",
                              {signByOther, signByMaker},
                              {},
                              0,
                              "2 images, signed by <id>: valid"},
                    TrustCase{"NotSigned", {}, {}, 4, "verify: not signed"},
                    TrustCase{"SignedByAnotherKey", {signByOther}, {}, 5, "verify: unknown key <id>"},
                    TrustCase{"RecordChanged", {signByMaker}, flipLastByte, 6, "verify: signature invalid"}),
    caseName<TrustCase>);

// ---- external signer -----------------------------------------------------------

// A SoftHSM2 token in a temporary folder, as a release engineer's HSM: Ed25519
// key 01, whose public key the signer is given, and key 02, another. The
// token tools are this machine's own programs (under the emulator too).
class SoftHsmToken
{
public:
    static constexpr const char* Pin = "1234";

    bool create()
    {
        if (!QDir().mkpath(folder.path("tokens")))
            return false;
        const QByteArray conf = "directories.tokendir = " + QFile::encodeName(folder.path("tokens")) + "\n";
        environment.insert("SOFTHSM2_CONF", folder.writeBytes(conf, "softhsm2.conf"));
        return run("softhsm2-util", {"--init-token", "--free", "--label", "maker", "--so-pin", "4321", "--pin", Pin})
            && run("pkcs11-tool", tool({"--keypairgen", "--key-type", "EC:edwards25519", "--id", "01"}))
            && run("pkcs11-tool", tool({"--keypairgen", "--key-type", "EC:edwards25519", "--id", "02"}))
            && run("pkcs11-tool",
                   tool({"--read-object", "--type", "pubkey", "--id", "01", "-o", publicKeyPath()}));
    }

    // The signing command for key `id`: pkcs11-tool reads stdin, writes the raw signature.
    QString signer(const QString& id, const QString& pin = Pin) const
    {
        return tool({"--sign", "--mechanism", "EDDSA", "--id", id}, pin).join(' ').prepend("pkcs11-tool ");
    }
    QString publicKeyPath() const { return folder.path("token.pub.pem"); }

    PackageFixture folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

private:
    static QStringList tool(const QStringList& arguments, const QString& pin = Pin)
    {
        return QStringList{"--module", "/usr/lib/softhsm/libsofthsm2.so", "--login", "--pin", pin} + arguments;
    }
    bool run(const QString& program, const QStringList& arguments) const
    {
        const ProgramRun run = runProgram(program, arguments, environment);
        EXPECT_EQ(run.exitCode, 0) << program.toStdString() << ": " << run.err.toStdString();
        return run.exitCode == 0;
    }
};

struct SignerCase : NamedCase
{
    bool create; // create the package signed, else sign pkg.bin
    QString signer; // <01>, <02>: the token's keys' signing commands; <wrong-pin>: 01's with another PIN
    int exitCode;
    QString reason; // of the error line
};

class UpgradePackSignerTest : public UpgradePackTest, public testing::WithParamInterface<SignerCase>
{
protected:
    static void SetUpTestSuite()
    {
        token = std::make_unique<SoftHsmToken>();
        ASSERT_TRUE(token->create()) << "softhsm2 and opensc are in scripts/packages.txt";
    }
    static void TearDownTestSuite() { token.reset(); }

    static std::unique_ptr<SoftHsmToken> token;
};

std::unique_ptr<SoftHsmToken> UpgradePackSignerTest::token;

// The package is written only once the signature checks out against the
// public key; otherwise it keeps every byte.
TEST_P(UpgradePackSignerTest, WritesOnlyASignatureOfTheGivenKey)
{
    const SignerCase& c = GetParam();
    const QByteArray before = fixture.read("pkg.bin");
    QString command = c.signer;
    command.replace("<wrong-pin>", token->signer("01", "0000"));
    command.replace(QRegularExpression("<(\\d+)>"), token->signer("\\1"));
    QStringList arguments = c.create ? QStringList{"create", "-o", path("pkg.bin"), path("kernel.img")}
                                     : QStringList{"sign", path("pkg.bin")};
    arguments << "--signer" << command << "--pubkey" << token->publicKeyPath();
    const ProgramRun run = runProgram(Pack, arguments, token->environment);
    if (c.exitCode != 0) {
        expectOneErrorLine(run, c.exitCode, c.reason);
        EXPECT_EQ(fixture.read("pkg.bin"), before);
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const ProgramRun verified
        = runProgram(Pack, {"verify", path("pkg.bin"), "--trust", token->publicKeyPath()});
    EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Token, UpgradePackSignerTest,
    testing::Values(SignerCase{"TokenKey", false, "<01>", 0, {}},
                    SignerCase{"TokenKeyOnCreate", true, "<01>", 0, {}},
                    SignerCase{"OtherTokenKey", false, "<02>", 1, "signature does not check out against key"},
                    SignerCase{"FailingCommand", false, "<wrong-pin>", 1, "exit code 1: error: PKCS11 function "
                                                                          "C_Login failed"},
                    SignerCase{"ShortOutput", false, "<01> | head -c 63", 1,
                               "the signer returned 63 bytes, not a 64-byte Ed25519 signature"}),
    caseName<SignerCase>);

struct ReadFault : NamedCase
{
    const char* command;
    qint64 offset; // negative: from the end of the file
    QString reason;
};

class UpgradePackReadFaultTest : public UpgradePackTest, public testing::WithParamInterface<ReadFault>
{
};

// The storage fails from the offset on, through the fault layer of the
// tool's test build.
TEST_P(UpgradePackReadFaultTest, ExitsThreeNamingWhereTheReadFailed)
{
    const qint64 size = QFileInfo(path("pkg.bin")).size();
    const qint64 offset = GetParam().offset < 0 ? size + GetParam().offset : GetParam().offset;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("UPGRADE_PACK_STORAGE_FAULT"), QString::number(offset));
    const ProgramRun run
        = runProgram(QStringLiteral(UPGRADE_PACK_FAULTY), {GetParam().command, path("pkg.bin")}, environment);
    expectOneErrorLine(run, 3, GetParam().reason.arg(offset));
}

INSTANTIATE_TEST_SUITE_P(Faults, UpgradePackReadFaultTest,
                         testing::Values(ReadFault{"VerifyInCheckBlock", "verify", 100,
                                                   "verify: read error at byte %1: Input/output error"},
                                         ReadFault{"VerifyInLastImage", "verify", -1,
                                                   "verify: read error at byte %1: Input/output error"},
                                         ReadFault{"InfoInCheckBlock", "info", 100,
                                                   "info: read error at byte %1: Input/output error"}),
                         caseName<ReadFault>);

struct UsageCase : NamedCase
{
    QStringList arguments;
    int exitCode;
    QString reason;
};

class UpgradePackUsageTest : public testing::TestWithParam<UsageCase>
{
};

TEST_P(UpgradePackUsageTest, ExitsWithOneLine)
{
    expectOneErrorLine(runProgram(Pack, GetParam().arguments), GetParam().exitCode, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Usage, UpgradePackUsageTest,
    testing::Values(UsageCase{"NoCommand", {}, 2, "no command given"},
                    UsageCase{"UnknownCommand", {"pack"}, 2, "unknown command 'pack'"},
                    UsageCase{"CreateWithoutOutput", {"create", "a.img"}, 2, "--output is required"},
                    UsageCase{"UnknownOption", {"verify", "--fast", "x.bin"}, 2, "fast"},
                    UsageCase{"VerifyMissingFile", {"verify", "/nonexistent/pkg.bin"}, 1, "cannot open"},
                    UsageCase{"InfoMissingFile", {"info", "/nonexistent/pkg.bin"}, 1, "cannot open"}),
    caseName<UsageCase>);

} // namespace
