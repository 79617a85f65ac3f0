// upgrade-pack create, info and verify, run as a separate program.

#include "packagefixture.h"
#include "signingkey.h"
#include "testing/namedcase.h"
#include "upgrade/signaturerecord.h"
#include "upgrade/upgradeviewmodel.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using testing_support::caseName;
using testing_support::NamedCase;
using Upgrade::PackageWriter;

namespace {

struct ToolRun
{
    int exitCode;
    QString out;
    QString err;
};

ToolRun upgradePack(const QStringList& arguments,
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                    const QString& program = QStringLiteral(UPGRADE_PACK))
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// One error line naming the program, nothing on stdout.
void expectOneErrorLine(const ToolRun& run, int exitCode, const QString& containing)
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
        const ToolRun created = upgradePack({"create", "-o", path("pkg.bin"), "--main-version", "3.1.0",
                                             "--data-version", "3.1.7", "--type", "kernel", "--type",
                                             "rootfs", path("kernel.img"), path("rootfs.img")});
        ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    }

    QString path(const char* name) const { return fixture.path(QLatin1String(name)); }

    PackageFixture fixture;
};

TEST_F(UpgradePackTest, CreatedPackageVerifiesOnTheToolAndTheDevice)
{
    const ToolRun verified = upgradePack({"verify", path("pkg.bin")});
    EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    EXPECT_TRUE(verified.err.isEmpty());
    EXPECT_TRUE(verified.out.contains(QLatin1String("2 images")));

    EXPECT_TRUE(Upgrade::UpgradeViewModel().upgradeCheck(path("pkg.bin")));
}

TEST_F(UpgradePackTest, InfoShowsTheImageTable)
{
    const ToolRun text = upgradePack({"info", path("pkg.bin")});
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains(QStringLiteral("#2 rootfs: offset ")));
    EXPECT_TRUE(text.out.contains(PackageWriter::md5Hex(rootfs)));
}

TEST_F(UpgradePackTest, FailedCreateLeavesNothingBehind)
{
    const QStringList before = QDir(fixture.path(".")).entryList(QDir::Files);
    const ToolRun run
        = upgradePack({"create", "-o", path("new.bin"), path("kernel.img"), path("missing.img")});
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
    expectOneErrorLine(upgradePack({"verify", path("damaged.bin")}), 1, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, UpgradePackVerifyFailureTest,
    testing::Values(
        VerifyFailure{"WrongMagic", PackageFixture::patched(0, "Vesq"), "not an upgrade package"},
        VerifyFailure{"WrongImageMagic",
                      [](QByteArray p) { return p.replace(p.indexOf(kernel) + kernel.size(), 4, "VESK"); },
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
        ASSERT_EQ(upgradePack(step).exitCode, 0) << step.join(' ').toStdString();
    }
    if (GetParam().damage)
        fixture.writeBytes(GetParam().damage(fixture.read("pkg.bin")), QStringLiteral("pkg.bin"));

    const ToolRun run = upgradePack({"verify", path("pkg.bin"), "--trust", path("maker.pub.pem")});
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
    const ToolRun run
        = upgradePack({GetParam().command, path("pkg.bin")}, environment, QStringLiteral(UPGRADE_PACK_FAULTY));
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
    expectOneErrorLine(upgradePack(GetParam().arguments), GetParam().exitCode, GetParam().reason);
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
