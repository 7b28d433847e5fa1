// The safe face of the native library: one method per export, .NET types, the log delegate
// kept alive for as long as the library may call it.

using System;
using System.Diagnostics;
using System.Threading;

namespace Velmar
{
    /// <summary>
    /// The Velmar bridge for a game written in C#: start the link to the desktop client, read
    /// the user's language, publish presence, grant achievements and follow the overlay.
    /// </summary>
    /// <remarks>
    /// <para>
    /// Thread rule: every method is called on the game's one thread, the thread that called
    /// <see cref="Startup"/>; the log delegate and the results of grants and events reach the
    /// game on that thread too, inside <see cref="Update"/>. The library's state is not guarded
    /// against other threads. In a build of this assembly with DEBUG defined, a call from
    /// another thread while a session runs throws <see cref="InvalidOperationException"/>
    /// (<see cref="ChecksThread"/> says whether this build checks); a release build does not
    /// check.
    /// </para>
    /// <para>
    /// Results are values: no method throws for an outcome the library reports, and a failed
    /// <see cref="Startup"/> says why through the log delegate.
    /// </para>
    /// </remarks>
    public static class Bridge
    {
        // The log delegate the library was given last. The library keeps its function pointer
        // until the next Startup, even after Shutdown; were the delegate collected, the library
        // would call freed code. Only the game's thread writes it.
        private static LogForwarder liveLog;

        // The thread that started the running session, or null; only used by the debug check.
        private static Thread gameThread;

        /// <summary>Whether this build of the assembly checks the thread rule.</summary>
        public static bool ChecksThread
        {
            get
            {
#if DEBUG
                return true;
#else
                return false;
#endif
            }
        }

        /// <summary>
        /// Starts the SDK with the game's identity, connects to the desktop client and learns
        /// language, user, persona and the granted achievements. Blocks until start-up ends:
        /// milliseconds against a running client, about 30 seconds when nothing listens on the
        /// client's port, up to 55 seconds when the client stops answering.
        /// </summary>
        /// <param name="log">
        /// Receives one line of text for every notable step, each starting with
        /// "VelmarContext: ", on the game's thread; null for no log. The bridge keeps it until
        /// the next <see cref="Startup"/>, even after <see cref="Shutdown"/>. It must not throw:
        /// an exception cannot cross the library's frames, so it is dropped.
        /// </param>
        /// <returns>Whether the SDK runs and the bridge is ready.</returns>
        public static bool Startup(Action<string> log)
        {
            CheckThread("Startup");
            liveLog = log != null ? new LogForwarder(log) : null;
            bool started = NativeMethods.Startup(liveLog != null ? liveLog.Callback : null);
            if (gameThread == null && started) gameThread = Thread.CurrentThread;
            return started;
        }

        /// <summary>
        /// Stops the SDK and closes the connection; blocks until the SDK's threads have ended
        /// (milliseconds).
        /// </summary>
        /// <returns>
        /// Whether the SDK shut down without error; false also when a second
        /// <see cref="Startup"/> left a reference that this call dropped (call it again).
        /// </returns>
        public static bool Shutdown()
        {
            CheckThread("Shutdown");
            bool stopped = NativeMethods.Shutdown();
            gameThread = null;
            return stopped;
        }

        /// <summary>
        /// Call once per frame: runs the SDK's queued callbacks (grant results, overlay events,
        /// log lines) on this thread. Never blocks.
        /// </summary>
        /// <returns>
        /// The SDK's result: <see cref="Result.SUCCESS"/>, <see cref="Result.ERROR_CORE_NOTLOADED"/>
        /// once the connection is gone, <see cref="Result.ERROR_SDK_NOT_INITIALIZED"/> before
        /// <see cref="Startup"/>.
        /// </returns>
        public static Result Update()
        {
            CheckThread("Update");
            return (Result)NativeMethods.Update();
        }

        /// <summary>
        /// The client's display language ("de-DE"), or "en-US" when it gave none or the SDK does
        /// not run. Never blocks.
        /// </summary>
        public static string GetLanguage()
        {
            CheckThread("GetLanguage");
            return Utf8.FromNative(NativeMethods.GetLanguage());
        }

        /// <summary>Whether the in-game overlay is shown, as of the last <see cref="Update"/>.</summary>
        public static bool IsIGOUp()
        {
            CheckThread("IsIGOUp");
            return NativeMethods.IsIGOUp();
        }

        /// <summary>
        /// Publishes what the player is doing; "Menu" means the player is in no game. Blocks
        /// until the client answers, up to 15 seconds when it does not. A failure is logged
        /// only. The text is sent as UTF-8 and ends at its first NUL character.
        /// </summary>
        public static void SetRichPresence(string text)
        {
            CheckThread("SetRichPresence");
            NativeMethods.SetRichPresence(Utf8.ToNative(text));
        }

        /// <summary>
        /// Sends a grant of the achievement. Returns at once; the result arrives during a later
        /// <see cref="Update"/> (see <see cref="IsAchievementRequestFinished"/>) and is logged.
        /// </summary>
        /// <returns>Whether the grant was sent: false for an id the client did not list.</returns>
        public static bool CompleteAchievement(int id)
        {
            CheckThread("CompleteAchievement");
            return NativeMethods.CompleteAchievement(id);
        }

        /// <summary>
        /// Whether the achievement had been granted when <see cref="Startup"/> ran; a grant of
        /// this session shows only after the next <see cref="Startup"/>. Never blocks.
        /// </summary>
        public static bool IsAchievementComplete(int id)
        {
            CheckThread("IsAchievementComplete");
            return NativeMethods.IsAchievementComplete(id);
        }

        /// <summary>Whether no grant is waiting for its result. Never blocks.</summary>
        public static bool IsAchievementRequestFinished()
        {
            CheckThread("IsAchievementRequestFinished");
            return NativeMethods.IsAchievementRequestFinished();
        }

        // Turns the library's log lines into calls of the game's delegate.
        private sealed class LogForwarder
        {
            private readonly Action<string> handler;

            // What the library is given: bound to this object, so that it lives as long as the
            // object is held.
            internal readonly NativeMethods.LogCallback Callback;

            internal LogForwarder(Action<string> handler)
            {
                this.handler = handler;
                Callback = Forward;
            }

            // Called by the library on the game's thread with a text valid only during the call.
            private void Forward(IntPtr text)
            {
                try
                {
                    handler(Utf8.FromNative(text));
                }
                catch (Exception)
                {
                    // An exception must not unwind into the library's frames; the line is lost.
                }
            }
        }

        [Conditional("DEBUG")]
        private static void CheckThread(string method)
        {
            Thread expected = gameThread;
            if (expected == null || expected == Thread.CurrentThread) return;
            throw new InvalidOperationException(
                "Velmar.Bridge." + method + " was called on thread " +
                Thread.CurrentThread.ManagedThreadId + ", but the session was started on thread " +
                expected.ManagedThreadId + ": every call must be made on the game's thread.");
        }
    }
}
