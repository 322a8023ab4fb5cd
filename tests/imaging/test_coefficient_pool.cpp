// SPDX-License-Identifier: GPL-3.0-or-later
// The coefficient pool: memory handed from picture to picture, and never more mapped than its
// budget, except for one picture larger than the budget on its own.

#include <QFile>
#include <QtTest>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "imaging/coefficient_pool.h"

namespace {
constexpr std::size_t MiB = std::size_t{1} << 20;
}

class TestCoefficientPool : public QObject {
    Q_OBJECT

  private slots:
    // A block given back is lent again as it is, to a picture that fits in it, without a new
    // map: the next picture must clear what it reads (zeroed() says so), and it is fresh
    // only the first time.
    void blocksAreReusedNotRemapped() {
        CoefficientPool pool(16 * MiB);
        unsigned char* first = nullptr;
        {
            const CoefficientPool::Lease lease = pool.lease(4 * MiB);
            QVERIFY(lease && lease.zeroed() && lease.bytes() >= 4 * MiB);
            QCOMPARE(lease.data()[4 * MiB - 1], 0);
            std::memset(lease.data(), 0x5A, 4 * MiB);
            first = lease.data();
        }
        QCOMPARE(pool.mapped(), 4 * MiB);
        const CoefficientPool::Lease again = pool.lease(3 * MiB);
        QCOMPARE(again.data(), first);
        QVERIFY(!again.zeroed());
        QCOMPARE(again.data()[0], 0x5A);
        QCOMPARE(pool.mapped(), 4 * MiB);
        QCOMPARE(pool.peakMapped(), 4 * MiB);
    }

    // A lease that would pass the budget waits until another is given back; idle blocks too
    // small for it make room; the map never goes past the budget.
    void leasesWaitWithinTheBudget() {
        CoefficientPool pool(10 * MiB);
        { const CoefficientPool::Lease small = pool.lease(2 * MiB); }
        CoefficientPool::Lease held = pool.lease(6 * MiB);
        QCOMPARE(pool.mapped(), 8 * MiB);

        std::atomic<bool> got{false};
        std::thread other([&] {
            const CoefficientPool::Lease lease = pool.lease(7 * MiB);
            got = lease && lease.bytes() >= 7 * MiB;
        });
        QTest::qWait(100);
        QVERIFY(!got);  // 6 lent + 7 > 10
        held = CoefficientPool::Lease();
        other.join();
        QVERIFY(got);
        QVERIFY(pool.peakMapped() <= 10 * MiB);
        QVERIFY(pool.mapped() <= 10 * MiB);
    }

    // Larger than the budget: met when nothing else is lent, alone, and unmapped once given
    // back, so that what stays mapped is within the budget again.
    void aPictureLargerThanTheBudgetGoesAlone() {
        CoefficientPool pool(4 * MiB);
        { const CoefficientPool::Lease small = pool.lease(1 * MiB); }
        {
            const CoefficientPool::Lease large = pool.lease(9 * MiB);
            QVERIFY(large && large.bytes() >= 9 * MiB);
            QCOMPARE(pool.mapped(), 9 * MiB);  // the idle block went back first
        }
        QCOMPARE(pool.mapped(), std::size_t{0});
        QCOMPARE(pool.peakMapped(), 9 * MiB);
    }

    // Blocks start on a large-page boundary and each is a mapping of its own, fenced off from
    // its neighbours: were two joined, the pages of one could not be faulted in while the
    // other is being mapped.
    void blocksAreMappedApart() {
        CoefficientPool pool(0);
        const CoefficientPool::Lease a = pool.lease(3 * MiB + 4096);
        const CoefficientPool::Lease b = pool.lease(3 * MiB + 4096);
        QVERIFY(a && b);
        QFile maps("/proc/self/maps");
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = maps.readAll().split('\n');
        for (const CoefficientPool::Lease* lease : {&a, &b}) {
            const auto start = reinterpret_cast<std::uintptr_t>(lease->data());
            QCOMPARE(start % (2 * MiB), std::uintptr_t{0});
            std::memset(lease->data(), 1, lease->bytes());
            bool found = false;
            for (const QByteArray& line : lines) {
                const QList<QByteArray> range = line.split(' ').value(0).split('-');
                if (range.size() != 2) continue;
                bool ok = false;
                const std::uintptr_t from = range[0].toULongLong(&ok, 16);
                const std::uintptr_t to = range[1].toULongLong(&ok, 16);
                if (from > start || to <= start) continue;
                found = true;
                QCOMPARE(from, start);
                QCOMPARE(to, start + lease->bytes());
            }
            QVERIFY(found);
        }
    }
};

QTEST_GUILESS_MAIN(TestCoefficientPool)
#include "test_coefficient_pool.moc"
