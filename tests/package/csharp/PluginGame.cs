// A game that takes the bundle's plug-in layout as it is: the README's component (compiled in
// beside this file), started, used for a level and a grant, and stopped. Prints what the check
// compares, each line starting with "plugin-game: ", and the bridge's log.

using System;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Threading;

public static class PluginGame
{
    public static int Main()
    {
        VelmarLink link = new VelmarLink();
        link.Begin();
        if (!link.Started)
        {
            Console.WriteLine("plugin-game: Startup failed");
            return 1;
        }
        // Which file the runtime loaded for "VelmarBridge".
        foreach (string path in File.ReadAllLines("/proc/self/maps")
                     .Where(l => l.Contains("libVelmarBridge") && l.Contains("/"))
                     .Select(l => l.Substring(l.IndexOf('/')))
                     .Distinct())
        {
            Console.WriteLine("plugin-game: library " + path);
        }
        Console.WriteLine("plugin-game: language " + Velmar.Bridge.GetLanguage());
        Velmar.Bridge.SetRichPresence("Level 1");
        if (!Velmar.Bridge.CompleteAchievement(1))
        {
            Console.WriteLine("plugin-game: the grant was not sent");
            return 1;
        }
        Stopwatch watch = Stopwatch.StartNew();
        while (!Velmar.Bridge.IsAchievementRequestFinished())
        {
            if (watch.ElapsedMilliseconds > 10000)
            {
                Console.WriteLine("plugin-game: the grant's result never came");
                return 1;
            }
            link.Frame();
            Thread.Sleep(5);
        }
        Console.WriteLine("plugin-game: client lost " + link.ClientLost);
        link.End();
        Console.WriteLine("plugin-game: update after the end " + Velmar.Bridge.Update());
        return 0;
    }
}
