#!/usr/bin/python3
"""A guest's phone in a real browser (headless Chromium, phone-sized window).

phone_browser.py <page address> <folder for screenshots>
Opens the page, finds a song by its pinyin initials, queues it, sees it in the
page's queue, switches the voice, orders two of the first wine, waits for the
station's answer, and opens the page with a wrong token. Prints one line per
step; exits non-zero at the first step that fails.
"""
import os
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

url, shots = sys.argv[1], sys.argv[2]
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
    box.send_keys("qhc")
    rows = wait.until(lambda d: [li for li in d.find_elements(By.CSS_SELECTOR, "#results li") if "青花瓷" in li.text])
    shot("search")
    step("found")
    rows[0].find_element(By.XPATH, './/button[text()="点歌"]').click()
    go("queue")
    wait.until(lambda d: "青花瓷" in d.find_element(By.ID, "queue-list").text)
    shot("queue")
    step("queued")

    go("player")
    driver.find_element(By.CSS_SELECTOR, 'button[data-cmd="voice"]').click()
    wait.until(lambda d: "原唱/伴唱" in d.find_element(By.ID, "notice").text)
    shot("player")
    step("voice")

    go("drinks")
    beer = wait.until(lambda d: [li for li in d.find_elements(By.CSS_SELECTOR, "#drink-list li") if "青岛啤酒" in li.text])[0]
    beer.find_element(By.XPATH, './/button[text()="+"]').click()
    beer.find_element(By.XPATH, './/button[text()="下单"]').click()
    wait.until(lambda d: d.find_element(By.ID, "bar-answer").text == "信息发送成功！")
    shot("drinks")
    step("ordered")

    wrong = url.rstrip("/").rsplit("/", 1)[0] + "/" + "0" * 32 + "/"
    driver.get(wrong)
    wait.until(lambda d: "已失效" in d.find_element(By.TAG_NAME, "body").text)
    if driver.find_elements(By.CSS_SELECTOR, 'input[type="search"]'):
        raise SystemExit("the refusal page shows the search box")
    shot("refused")
    step("refused")
finally:
    driver.quit()
