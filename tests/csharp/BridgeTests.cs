// Velmar.Bridge against the native library: idle, and in sessions with the substitute client on
// the bridge's port 3216.

using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Runtime.CompilerServices;
using System.Threading;
using NUnit.Framework;

namespace Velmar.Tests
{
    /// <summary>What the log delegate received, in order.</summary>
    internal sealed class LogLines
    {
        public readonly List<string> Lines = new List<string>();

        public void Add(string line)
        {
            Lines.Add(line);
        }

        public List<string> Starting(string prefix)
        {
            return Lines.Where(l => l.StartsWith("VelmarContext: " + prefix, StringComparison.Ordinal))
                .ToList();
        }
    }

    [TestFixture]
    public class BridgeIdleTest
    {
        private TemporaryDirectory folder;

        [SetUp]
        public void SetUp()
        {
            folder = SubstituteClient.WithoutRecord();
        }

        [TearDown]
        public void TearDown()
        {
            folder.Dispose();
        }

        [Test]
        public void WithoutAClientStartupFailsAndSaysWhy()
        {
            Assert.AreEqual(Result.ERROR_SDK_NOT_INITIALIZED, Bridge.Update());
            Assert.AreEqual("en-US", Bridge.GetLanguage());
            LogLines log = new LogLines();
            Assert.IsFalse(Bridge.Startup(log.Add));
            Assert.AreEqual(new[] {"VelmarContext: VelmarStartup failed. " +
                                   Result.ERROR_CORE_NOT_INSTALLED.Description()},
                            log.Lines.ToArray());
            Assert.AreEqual(Result.ERROR_SDK_NOT_INITIALIZED, Bridge.Update());
            Assert.IsFalse(Bridge.IsIGOUp());
            Assert.IsTrue(Bridge.IsAchievementRequestFinished());
            Assert.IsFalse(Bridge.IsAchievementComplete(1));
            // The exports answer without a session; the log still reaches the delegate.
            Assert.IsFalse(Bridge.CompleteAchievement(1));
            CollectionAssert.IsNotEmpty(log.Starting("Unable to complete unknown achievement."));
            Bridge.SetRichPresence("Level 1");
            CollectionAssert.IsNotEmpty(log.Starting("VelmarSetPresence failed. " +
                                                     Result.ERROR_SDK_NOT_INITIALIZED.Description()));
            Assert.IsFalse(Bridge.Shutdown());
        }

        [Test]
        public void NoLogDelegateMeansNoLog()
        {
            LogLines log = new LogLines();
            Assert.IsFalse(Bridge.Startup(log.Add));
            Assert.IsFalse(Bridge.Startup(null));
            Assert.IsFalse(Bridge.CompleteAchievement(7));
            Assert.AreEqual(1, log.Lines.Count, string.Join("\n", log.Lines));
        }

        [Test]
        public void AThrowingLogDelegateDoesNotReachTheLibrary()
        {
            int calls = 0;
            Assert.IsFalse(Bridge.Startup(line =>
            {
                ++calls;
                throw new InvalidOperationException("the game's log is broken");
            }));
            Assert.IsFalse(Bridge.CompleteAchievement(7));
            Assert.AreEqual(3, calls);
        }
    }

    [TestFixture]
    public class BridgeSessionTest
    {
        // Achievement 1 is open, 2 was granted before, 9 is not the game's.
        private const string Scenario = @"{
  ""profile"": {""UserId"": 1000123456789, ""PersonaId"": 2000987654321, ""Persona"": ""SkyPilot""},
  ""settings"": {""Language"": ""de-DE""},
  ""achievementSets"": [{""Name"": ""Skyloop"", ""GameName"": ""Skyloop"", ""Achievement"": [
    {""Id"": 1, ""Name"": ""First Loop"", ""Total"": 1, ""Count"": 0},
    {""Id"": 2, ""Name"": ""Cloud Dancer"", ""Total"": 1, ""Count"": 1}]}],
  ""timeline"": []
}";

        private SubstituteClient client;
        private LogLines log;

        [TestFixtureSetUp]
        public void StartClient()
        {
            client = new SubstituteClient(Scenario);
        }

        [TestFixtureTearDown]
        public void StopClient()
        {
            client.Dispose();
        }

        [SetUp]
        public void SetUp()
        {
            log = new LogLines();
            client.SetScenario(Scenario);
        }

        [TearDown]
        public void TearDown()
        {
            for (int i = 0; i < 4 && Bridge.Update() != Result.ERROR_SDK_NOT_INITIALIZED; ++i)
            {
                Bridge.Shutdown();
            }
        }

        // Calls Update until the condition holds or five seconds passed.
        private static bool UpdateUntil(Func<bool> condition)
        {
            Stopwatch watch = Stopwatch.StartNew();
            while (!condition())
            {
                if (watch.ElapsedMilliseconds > 5000) return false;
                Assert.AreEqual(Result.SUCCESS, Bridge.Update());
                Thread.Sleep(2);
            }
            return true;
        }

        // Waits until the client has sent or received a document with the element.
        private List<Document> WaitForDocument(int session, string direction, string element)
        {
            Stopwatch watch = Stopwatch.StartNew();
            while (true)
            {
                List<Document> traffic = client.Traffic(session);
                if (traffic.Any(d => d.Direction == direction && d.Element == element)) return traffic;
                if (watch.ElapsedMilliseconds > 5000)
                {
                    Assert.Fail("no " + element + " " + direction + " in session " + session);
                }
                Thread.Sleep(5);
            }
        }

        [Test]
        public void StartupLearnsTheLanguageAndTheAchievements()
        {
            Assert.IsTrue(Bridge.Startup(log.Add), string.Join("\n", log.Lines));
            Assert.AreEqual("de-DE", Bridge.GetLanguage());
            CollectionAssert.AreEqual(new[] {"VelmarContext: Language = de-DE."},
                                      log.Starting("Language"));
            CollectionAssert.AreEqual(
                new[] {"VelmarContext: User = 1000123456789, Persona = 2000987654321."},
                log.Starting("User"));
            CollectionAssert.AreEqual(
                new[] {"VelmarContext: Recording achievement First Loop (1) as incomplete.",
                       "VelmarContext: Recording achievement Cloud Dancer (2) as complete."},
                log.Starting("Recording"));
            Assert.IsFalse(Bridge.IsAchievementComplete(1));
            Assert.IsTrue(Bridge.IsAchievementComplete(2));
            Assert.IsFalse(Bridge.IsAchievementComplete(9));
            Assert.AreEqual(Result.SUCCESS, Bridge.Update());
            Assert.IsFalse(Bridge.IsIGOUp());
        }

        [Test]
        public void PresenceReachesTheClientAsUtf8()
        {
            Assert.IsTrue(Bridge.Startup(log.Add), string.Join("\n", log.Lines));
            int session = client.LatestSession();
            // Texts beyond ASCII travel as UTF-8; "Menu" means no game presence at all.
            Bridge.SetRichPresence("Über Ålesund – 東京");
            Bridge.SetRichPresence("Menu");
            List<Document> presence = WaitForDocument(session, "received", "SetPresence")
                                          .Where(d => d.Element == "SetPresence")
                                          .ToList();
            Assert.AreEqual(2, presence.Count);
            StringAssert.Contains("GamePresence=\"Über Ålesund – 東京\"", presence[0].Xml);
            StringAssert.Contains("RichPresence=\"Playing Skyloop\"", presence[0].Xml);
            StringAssert.Contains("GamePresence=\"\"", presence[1].Xml);
            CollectionAssert.IsEmpty(log.Starting("VelmarSetPresence failed"));
        }

        [Test]
        public void AGrantsResultArrivesInALaterUpdate()
        {
            Assert.IsTrue(Bridge.Startup(log.Add), string.Join("\n", log.Lines));
            int session = client.LatestSession();
            Assert.IsFalse(Bridge.CompleteAchievement(9));
            CollectionAssert.IsNotEmpty(log.Starting("Unable to complete unknown achievement."));
            Assert.IsTrue(Bridge.IsAchievementRequestFinished());

            Assert.IsTrue(Bridge.CompleteAchievement(1));
            Assert.IsFalse(Bridge.IsAchievementRequestFinished());
            // The answer is there, but only Update runs the callback.
            WaitForDocument(session, "sent", "Achievement");
            Thread.Sleep(20);
            Assert.IsFalse(Bridge.IsAchievementRequestFinished());
            CollectionAssert.IsEmpty(log.Starting("Completed achievement"));
            Assert.IsTrue(UpdateUntil(Bridge.IsAchievementRequestFinished));
            CollectionAssert.AreEqual(new[] {"VelmarContext: Completed achievement 1."},
                                      log.Starting("Completed achievement"));
            // A grant of this session shows only after the next Startup.
            Assert.IsFalse(Bridge.IsAchievementComplete(1));
        }

        [Test]
        public void TheOverlayFollowsTheClientsEvents()
        {
            Assert.IsTrue(Bridge.Startup(log.Add), string.Join("\n", log.Lines));
            Assert.IsFalse(Bridge.IsIGOUp());
            client.SendEvent("IGOEvent", "{\"State\": \"UP\"}");
            Assert.IsTrue(UpdateUntil(Bridge.IsIGOUp));
            client.SendEvent("IGOEvent", "{\"State\": \"DOWN\"}");
            Assert.IsTrue(UpdateUntil(() => !Bridge.IsIGOUp()));
        }

        [Test]
        public void ShutdownAndASecondStartup()
        {
            Assert.IsTrue(Bridge.Startup(log.Add), string.Join("\n", log.Lines));
            int first = client.LatestSession();
            // A second Startup while running fails and leaves a reference the next Shutdown drops.
            Assert.IsFalse(Bridge.Startup(log.Add));
            CollectionAssert.AreEqual(
                new[] {"VelmarContext: VelmarStartup failed. " +
                       Result.WARNING_SDK_ALREADY_INITIALIZED.Description()},
                log.Starting("VelmarStartup failed"));
            Assert.IsFalse(Bridge.Shutdown());
            Assert.IsTrue(Bridge.Shutdown());
            Assert.AreEqual(Result.ERROR_SDK_NOT_INITIALIZED, Bridge.Update());
            Assert.AreEqual("en-US", Bridge.GetLanguage());

            LogLines again = new LogLines();
            Assert.IsTrue(Bridge.Startup(again.Add), string.Join("\n", again.Lines));
            Assert.Greater(client.LatestSession(), first);
            Assert.AreEqual("de-DE", Bridge.GetLanguage());
            CollectionAssert.IsNotEmpty(again.Starting("Language = de-DE."));
            Assert.AreEqual(Result.SUCCESS, Bridge.Update());
            Assert.IsTrue(Bridge.Shutdown());
        }

        // Startup with a delegate that nothing but the bridge refers to.
        [MethodImpl(MethodImplOptions.NoInlining)]
        private static bool StartWithOnlyTheBridgeHolding(LogLines target)
        {
            return Bridge.Startup(line => target.Add("seen: " + line));
        }

        private static void CollectEverything()
        {
            for (int i = 0; i < 3; ++i)
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
        }

        [Test]
        public void TheLogDelegateSurvivesACollection()
        {
            LogLines seen = new LogLines();
            Assert.IsTrue(StartWithOnlyTheBridgeHolding(seen), string.Join("\n", seen.Lines));
            int before = seen.Lines.Count;
            CollectEverything();
            Assert.IsTrue(Bridge.CompleteAchievement(1));
            Assert.IsTrue(UpdateUntil(Bridge.IsAchievementRequestFinished));
            CollectEverything();
            // After Shutdown the bridge still logs through the delegate it was given.
            Assert.IsTrue(Bridge.Shutdown());
            CollectEverything();
            Assert.IsFalse(Bridge.CompleteAchievement(9));
            List<string> after = seen.Lines.Skip(before).ToList();
            CollectionAssert.Contains(after, "seen: VelmarContext: Completed achievement 1.");
            CollectionAssert.Contains(after,
                                      "seen: VelmarContext: Unable to complete unknown achievement.");
        }

        [Test]
        public void CallsFromAnotherThreadAreRefusedInDebugBuilds()
        {
            Assert.IsTrue(Bridge.Startup(log.Add), string.Join("\n", log.Lines));
            Exception thrown = null;
            bool up = false;
            Thread other = new Thread(() =>
            {
                try
                {
                    up = Bridge.IsIGOUp();
                }
                catch (Exception e)
                {
                    thrown = e;
                }
            });
            other.Start();
            other.Join();
            if (!Bridge.ChecksThread)
            {
                Assert.IsNull(thrown);
                Assert.IsFalse(up);
                return;
            }
            Assert.IsInstanceOf<InvalidOperationException>(thrown);
            StringAssert.Contains("Velmar.Bridge.IsIGOUp", thrown.Message);
            // The game's own thread goes on as before.
            Assert.AreEqual(Result.SUCCESS, Bridge.Update());
        }
    }
}
