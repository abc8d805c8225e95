#!/usr/bin/python3
"""A guest's phone in a real browser (headless Chromium, phone-sized window).

phone_browser.py <page address> <folder for screenshots> [query title drink count]
Opens the page, types the query (default "qhc") into the search box, queues
the song titled title (default 青花瓷) with its "点歌" button, sees it in the
page's queue, switches the voice, orders count (default 2) of the drink named
drink (default 青岛啤酒; "*" the first one listed), waits for the station's answer "信息发送成功！",
opens the room's bill ("消费清单") and waits for its total, and opens the page with a wrong token. Prints one line per step; exits
non-zero at the first step that fails. The browser test and the demo use it.
"""
import os
import shutil
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

url, shots = sys.argv[1], sys.argv[2]
query, title, drink, count = (sys.argv[3:7] + ["qhc", "青花瓷", "青岛啤酒", "2"][len(sys.argv[3:7]):])
count = int(count)
profile = tempfile.mkdtemp(prefix="phone-browser-")
options = webdriver.ChromeOptions()
for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
            "--window-size=390,844", "--lang=zh-CN", "--no-first-run", "--user-data-dir=" + profile):
    options.add_argument(arg)
options.binary_location = "/usr/bin/chromium"
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
wait = WebDriverWait(driver, 60)


def step(name):
    print(name, flush=True)


def shot(name):
    driver.save_screenshot(os.path.join(shots, "phone-%s.png" % name))


def go(page):
    driver.find_element(By.CSS_SELECTOR, 'nav a[href="#%s"]' % page).click()


try:
    driver.get(url)
    box = wait.until(lambda d: d.find_element(By.CSS_SELECTOR, 'input[type="search"]'))
    box.send_keys(query)
    rows = wait.until(lambda d: [li for li in d.find_elements(By.CSS_SELECTOR, "#results li")
                                 if li.find_element(By.CLASS_NAME, "title").text == title])
    shot("search")
    step("found")
    rows[0].find_element(By.XPATH, './/button[text()="点歌"]').click()
    go("queue")
    wait.until(lambda d: title in d.find_element(By.ID, "queue-list").text)
    shot("queue")
    step("queued")

    go("player")
    driver.find_element(By.CSS_SELECTOR, 'button[data-cmd="voice"]').click()
    wait.until(lambda d: "原唱/伴唱" in d.find_element(By.ID, "notice").text)
    shot("player")
    step("voice")

    go("drinks")
    beer = wait.until(lambda d: [li for li in d.find_elements(By.CSS_SELECTOR, "#drink-list li")
                                 if drink == "*" or li.find_element(By.CLASS_NAME, "title").text == drink])[0]
    for _ in range(count - 1):
        beer.find_element(By.XPATH, './/button[text()="+"]').click()
    beer.find_element(By.XPATH, './/button[text()="下单"]').click()
    wait.until(lambda d: d.find_element(By.ID, "bar-answer").text == "信息发送成功！")
    shot("drinks")
    step("ordered")

    driver.find_element(By.ID, "bill-open").click()
    wait.until(lambda d: "总计金额" in d.find_element(By.ID, "bill-items").text)
    driver.execute_script("document.getElementById('bill').scrollIntoView()")
    shot("bill")
    step("bill")

    wrong = url.rstrip("/").rsplit("/", 1)[0] + "/" + "0" * 32 + "/"
    driver.get(wrong)
    wait.until(lambda d: "已失效" in d.find_element(By.TAG_NAME, "body").text)
    if driver.find_elements(By.CSS_SELECTOR, 'input[type="search"]'):
        raise SystemExit("the refusal page shows the search box")
    shot("refused")
    step("refused")
finally:
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)
